// Console messages of display discovery.
#pragma once

#define MSG_FACTORY_FAILED "[x] CreateDXGIFactory1 失败"
#define MSG_NO_OUTPUT1 "[x] IDXGIOutput1 不可用（系统过旧）"
#define MSG_NO_MATCHING_OUTPUT "[x] 找不到显示器 %ls 对应的 DXGI output"
#define MSG_COLOR_SPACE "[i] 色彩空间 mode=%d（0=SDR 2=PQ 3=scRGB）SDR白点=%.0fnits 峰值=%.0fnits"
// Reading the output's description failed at a re-creation; the last mode found stays.
#define MSG_REDETECT_FAILED "[!] 重新读取色彩空间失败 hr=0x%08X，沿用上次的模式"
// After the colour-space line when --peak, --white or --exposure was given: the tone curve's
// values in use, detected ones where none was given, each as the shortest text of its value.
#define MSG_TONE_OVERRIDES "[i] 指定：峰值=%snits SDR白点=%snits 曝光=%s"
