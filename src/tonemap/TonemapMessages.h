// Console messages of the tone-mapping subsystem.
#pragma once

#define MSG_VS_COMPILE_FAILED "[x] VS 编译失败: %s"
#define MSG_PS_COMPILE_FAILED "[x] PS 编译失败: %s"
