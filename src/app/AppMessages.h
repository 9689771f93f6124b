// Console messages of the application shell.
#pragma once

#define MSG_NO_CURSOR_MONITOR "[x] 拿不到光标所在显示器"
#define MSG_TARGET_MONITOR "[i] 目标显示器 %ls"
#define MSG_HOTKEY_TAKEN "[x] F9 注册失败（被别的程序占了）"
#define MSG_READY "[i] 就绪：切到游戏，按 F9 截图。Ctrl+C 退出。"
