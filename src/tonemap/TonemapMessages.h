// Console messages of the tone-mapping subsystem.
#pragma once

#define MSG_VS_COMPILE_FAILED "[x] VS 编译失败: %s"
#define MSG_PS_COMPILE_FAILED "[x] PS 编译失败: %s"
#define MSG_MAP_CONSTANTS_FAILED "[x] Map 常量缓冲失败 hr=0x%08X"
