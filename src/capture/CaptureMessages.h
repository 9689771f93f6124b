// Console messages of desktop capture.
#pragma once

// E_ACCESSDENIED: the desktop shown now is one that cannot be read (UAC, lock screen,
// Ctrl+Alt+Del).
#define MSG_SECURE_DESKTOP                                                                         \
    "[x] 当前桌面不允许截取（UAC 提示 / 锁屏 / 安全桌面），回到桌面后再按一次"
// DXGI_ERROR_NOT_CURRENTLY_AVAILABLE: the most programs that may duplicate at once already do.
#define MSG_TOO_MANY_DUPLICATIONS                                                                  \
    "[x] 同时复制屏幕的程序已达上限（录屏 / 直播 / 截图软件），关掉一个再试"
#define MSG_SESSION_DISCONNECTED "[x] 会话已断开（远程桌面），连接后再试"
// DXGI_ERROR_UNSUPPORTED from every hardware adapter of a machine with several: a hybrid laptop
// whose panel another GPU drives.
#define MSG_WRONG_GPU                                                                              \
    "[x] 该显示器不能在这块显卡上复制：请在 Windows 设置 > 显示 > 图形 中把 zuno.exe 设为“节能”"
// DXGI_ERROR_UNSUPPORTED that outlasted its retries where no other GPU could take the output: a
// mode change still passing.
#define MSG_DUPLICATION_UNSUPPORTED                                                                \
    "[x] 显示器暂时不能复制（DXGI_ERROR_UNSUPPORTED，显示模式可能正在切换），稍后再按一次"
#define MSG_DUPLICATE_OUTPUT_FAILED "[x] DuplicateOutput 失败 hr=0x%08X"
#define MSG_ACCESS_LOST "[!] ACCESS_LOST，重建 duplication"
#define MSG_ACQUIRE_FAILED "[x] AcquireNextFrame hr=0x%08X"
// Removed, reset or hung (a driver update, a TDR): a new device is made for the press.
#define MSG_DEVICE_RESET "[!] 显卡设备已重置（hr=0x%08X），重建设备"
// The acquisition waited its full time and the desktop never handed out an image.
#define MSG_NO_IMAGE "[x] 没有取到画面，本次截图未保存"
// The duplication was lost again right after each re-creation; %d is how many times.
#define MSG_ACCESS_LOST_REPEATEDLY "[x] duplication 反复丢失（已重建 %d 次），放弃本次截图"
#define MSG_EMPTY_FRAME "[!] 空帧（accumulated=0），等真正的桌面图像…"
#define MSG_FRAME_TEXTURE_FAILED "[x] 建帧纹理失败 (%ux%u fmt=%d)"
#define MSG_SRV_FAILED "[x] SRV 失败（格式不支持采样）"
#define MSG_CREATE_DEVICE_FAILED "[x] D3D11CreateDevice 失败 hr=0x%08X"
// Windows gave the captured monitor another GDI name; %s is the new one.
#define MSG_MONITOR_RENAMED "[i] 显示器改名为 %s"
// The captured monitor cannot be found again by its identity (moved to another connector, and
// its EDID name and size match no monitor alone) while its old name is in use; %s is that name.
#define MSG_MONITOR_NOT_FOUND_AGAIN "[!] 没能再认出原来的显示器（可能换了接口），继续截取 %s"
// An HDR desktop duplicated by the classic call only: DXGI converts it to 8 bits.
#define MSG_HDR_ONLY_8BIT "[!] 显示器处于 HDR 模式，但只能取到 8 位画面，高光会被裁掉"
