// Console messages of desktop capture.
#pragma once

#define MSG_OUTPUT_TAKEN "[x] 输出被独占（录屏 / 截图软件占着），关掉它们再试"
#define MSG_OUTPUT_NOT_DUPLICABLE "[x] 系统不允许复制该输出（可能是远程桌面 / 部分虚拟显卡）"
#define MSG_DUPLICATE_OUTPUT_FAILED "[x] DuplicateOutput 失败 hr=0x%08X"
#define MSG_ACCESS_LOST "[!] ACCESS_LOST，重建 duplication"
#define MSG_ACQUIRE_FAILED "[x] AcquireNextFrame hr=0x%08X"
// The duplication was lost again right after each re-creation; %d is how many times.
#define MSG_ACCESS_LOST_REPEATEDLY "[x] duplication 反复丢失（已重建 %d 次），放弃本次截图"
#define MSG_EMPTY_FRAME "[!] 空帧（accumulated=0），等真正的桌面图像…"
#define MSG_FRAME_TEXTURE_FAILED "[x] 建帧纹理失败 (%ux%u fmt=%d)"
#define MSG_SRV_FAILED "[x] SRV 失败（格式不支持采样）"
#define MSG_CREATE_DEVICE_FAILED "[x] D3D11CreateDevice 失败 hr=0x%08X"
// An HDR desktop duplicated by the classic call only: DXGI converts it to 8 bits.
#define MSG_HDR_ONLY_8BIT "[!] 显示器处于 HDR 模式，但只能取到 8 位画面，高光会被裁掉"
