// Console messages of the screenshot output: the PNG writers and the shot command.
#pragma once

#define MSG_PNG_WRITE_FAILED "[x] 写 PNG 失败 hr=0x%08X"
// The 8-bit shot's steps, one line each.
#define MSG_PNG_FOLDER_FAILED "[x] 写 PNG：文件夹不存在或不是文件夹 hr=0x%08X"
#define MSG_PNG_TEMP_FILE_FAILED "[x] 写 PNG：创建临时文件失败 hr=0x%08X"
#define MSG_PNG_STREAM_FAILED "[x] 写 PNG：分配内存流失败 hr=0x%08X"
#define MSG_PNG_ENCODER_FAILED "[x] 写 PNG：启动 PNG 编码器失败 hr=0x%08X"
#define MSG_PNG_PIXELS_FAILED "[x] 写 PNG：编码像素失败 hr=0x%08X"
#define MSG_PNG_FILE_WRITE_FAILED "[x] 写 PNG：写文件失败 hr=0x%08X"
#define MSG_PNG_COMMIT_FAILED "[x] 写 PNG：提交文件失败 hr=0x%08X"
#define MSG_PNG_MOVE_FAILED "[x] 写 PNG：移入文件名失败 hr=0x%08X"
#define MSG_RAW_NEEDS_BGRA8 "[!] raw 模式只支持 BGRA8 帧，当前 fmt=%d"
#define MSG_MAP_STAGING_FAILED "[x] Map staging 失败"
#define MSG_SHOT_WRITTEN "[+] %s"
// The shot folder, in UTF-8, could not be made when the shot needed it; the shot is given up.
#define MSG_SHOT_FOLDER_FAILED "[x] 建不了截图文件夹 %s hr=0x%08X"
#define MSG_SHOT_STATS                                                                             \
    "[i] 统计 均值=%.1f 峰值=%d/255（SDR 白应在 200 以上，全白/全黑说明色彩判断有问题）"
// The same for a tone-mapped HDR shot: what the curve stores SDR white as with the values in use.
#define MSG_SHOT_STATS_HDR                                                                         \
    "[i] 统计 均值=%.1f 峰值=%d/255（SDR 白按当前曲线存为 %d，全白/全黑说明色彩判断有问题）"
#define MSG_HDR_FRAME_NOT_HDR "[!] 这一帧不是 HDR 帧（fmt=%d），没有 HDR 原图可存，只存了 SDR 图"
#define MSG_QUEUE_FULL "[!] 保存队列已满，等待写盘…"
#define MSG_SHOT_NOT_WRITTEN "[x] 未写入：%s"
// Stopping in order with shots still to write: how many.
#define MSG_SAVING_REMAINING "[i] 正在保存剩余 %u 张…"
// A writer thread ran into an error of its own (the reason, then the shot's file); that shot alone
// is given up.
#define MSG_SHOT_WRITE_ERROR "[x] 写入出错（%s），未写入：%s"
#define MSG_REASON_NO_MEMORY "内存不足"
#define MSG_REASON_INTERNAL "内部错误"
#define MSG_HDR_TEMP_FILE_FAILED "[x] HDR 原图：创建临时文件失败 hr=0x%08X"
#define MSG_HDR_STREAM_FAILED "[x] HDR 原图：分配内存流失败"
#define MSG_HDR_ENCODER_FAILED "[x] HDR 原图：启动 PNG 编码器失败 hr=0x%08X"
#define MSG_HDR_PASS_FAILED "[x] HDR 原图：PQ 编码渲染失败"
#define MSG_HDR_MAP_FAILED "[x] HDR 原图：Map staging 失败 hr=0x%08X"
// The frame group and the targets drawn from it were made anew for a frame of this size.
#define MSG_TARGETS_REBUILT "[i] 目标重建 %ux%u fmt=%d mode=%d white=%.0fnits peak=%.0fnits"
// After the colour-space line when --peak, --white or --exposure was given: the tone curve's
// values in use, detected ones where none was given, each as the shortest text of its value.
#define MSG_TONE_OVERRIDES "[i] 指定：峰值=%snits SDR白点=%snits 曝光=%s"
// --clip: the shot's file stays; only the clipboard did not take it.
#define MSG_CLIPBOARD_FAILED "[!] 复制到剪贴板失败 hr=0x%08X"
// --jpeg: the JPEG writer's steps, one line each.
#define MSG_JPEG_FOLDER_FAILED "[x] 写 JPEG：文件夹不存在或不是文件夹 hr=0x%08X"
#define MSG_JPEG_TEMP_FILE_FAILED "[x] 写 JPEG：创建临时文件失败 hr=0x%08X"
#define MSG_JPEG_MEMORY_FAILED "[x] 写 JPEG：分配内存失败 hr=0x%08X"
#define MSG_JPEG_PIXELS_FAILED "[x] 写 JPEG：编码像素失败 hr=0x%08X"
#define MSG_JPEG_ENCODER_FAILED "[x] 写 JPEG：JPEG 编码器出错 hr=0x%08X"
#define MSG_JPEG_FILE_WRITE_FAILED "[x] 写 JPEG：写文件失败 hr=0x%08X"
#define MSG_JPEG_MOVE_FAILED "[x] 写 JPEG：移入文件名失败 hr=0x%08X"
