// Console messages of the application shell.
#pragma once

#define MSG_NO_CURSOR_MONITOR "[x] 拿不到光标所在显示器"
#define MSG_TARGET_MONITOR "[i] 目标显示器 %ls"
// The key's registered name: "F9", "Ctrl+Shift+S".
#define MSG_HOTKEY_TAKEN "[x] %s 注册失败（被别的程序占了）"
#define MSG_READY "[i] 就绪：切到游戏，按 %s 截图。Ctrl+C 退出。"
// The option, and its value in UTF-8 or MSG_OPTION_VALUE_MISSING.
#define MSG_OPTION_INVALID "[x] 选项 %s 的值无效：%s"
#define MSG_OPTION_VALUE_MISSING "（缺少）"
// What each option with a value takes, printed after the refusal.
#define MSG_KEY_FORMS                                                                                                     \
    "[i] --key 可用：F1 到 F24、PrintScreen、Pause、ScrollLock、Insert、Home、End、PageUp、"                  \
    "PageDown，或字母 A 到 Z、数字 0 到 9（至少带一个修饰键）；前面可加 Ctrl+、Alt+、Shift+、" \
    "Win+，顺序和大小写不限，如 --key F10、--key ctrl+shift+s、--key=Alt+F1"
#define MSG_DIR_FORMS "[i] --dir 要一个文件夹路径，如 --dir D:\\Screenshots"
#define MSG_PEAK_FORMS "[i] --peak 可用：80 到 10000（nits），如 --peak 600"
#define MSG_WHITE_FORMS "[i] --white 可用：40 到 1000（nits），如 --white 200"
#define MSG_EXPOSURE_FORMS                                                                         \
    "[i] --exposure 可用：1/16 到 16，小数或分数，如 --exposure 1.5、--exposure 1/2"
#define MSG_CURVE_FORMS                                                                            \
    "[i] --curve 可用：reinhard（默认）、natural，大小写不限，如 --curve natural"
#define MSG_SAVING_REMAINING "[i] 正在保存剩余 %u 张…"
#define MSG_STALE_TEMPS_REMOVED "[i] 清理了 %d 个残留的临时文件"
