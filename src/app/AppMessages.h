// Console messages of the application shell.
#pragma once

#define MSG_NO_CURSOR_MONITOR "[x] 拿不到光标所在显示器"
#define MSG_TARGET_MONITOR "[i] 目标显示器 %ls"
// The key's registered name: "F9", "Ctrl+Shift+S".
#define MSG_HOTKEY_TAKEN "[x] %s 注册失败（被别的程序占了）"
// The same for a Win+ combination: Windows keeps those for itself.
#define MSG_HOTKEY_RESERVED "[x] %s 注册失败（Win+ 组合键由 Windows 保留，换一个不带 Win+ 的键）"
#define MSG_READY "[i] 就绪：切到游戏，按 %s 截图。Ctrl+C 退出。"
// The option, and its value in UTF-8 or MSG_OPTION_VALUE_MISSING.
#define MSG_OPTION_INVALID "[x] 选项 %s 的值无效：%s"
#define MSG_OPTION_VALUE_MISSING "（缺少）"
// The same with why, where the value alone does not say it.
#define MSG_OPTION_INVALID_BECAUSE "[x] 选项 %s 的值无效：%s（%s）"
// Why a --key or --dir value was refused.
#define MSG_KEY_F12_RESERVED "F12 单独按时留给调试器，Windows 不让注册，请加修饰键或换键"
#define MSG_DIR_NOT_A_FOLDER "路径上已有同名的文件，不是文件夹"
#define MSG_DIR_NO_DRIVE "没有这个驱动器"
#define MSG_DIR_REFUSED_NAME                                                                       \
    "Windows 不允许的名字：不能含 < > : \" | ? *，也不能是 CON、NUL 这类保留名"
#define MSG_DIR_UNREADABLE "Windows 读不懂这个路径"
#define MSG_DIR_SERVER_WITHOUT_SHARE "网络路径要写到共享文件夹，如 \\\\服务器\\共享\\截图"
// An argument that is no option; it changes nothing.
#define MSG_UNKNOWN_OPTION "[!] 未知选项 %s，已忽略（--help 列出全部选项）"
// How MSG_UNKNOWN_OPTION names an empty argument.
#define MSG_EMPTY_ARGUMENT "\"\""
// --white at or above the curve's peak: the curve is flat and clips what lies above white.
#define MSG_WHITE_NOT_BELOW_PEAK "[!] SDR 白点不低于峰值：高光不再压缩，会直接裁掉"
// --version, with the project version the version resource also carries.
#define MSG_VERSION "zuno %s"
// What each option with a value takes, printed after the refusal.
#define MSG_KEY_FORMS                                                                                                     \
    "[i] --key 可用：F1 到 F24（F12 "                                                                                \
    "要带修饰键）、PrintScreen、Pause、ScrollLock、Insert、Home、End、PageUp、"                             \
    "PageDown，或字母 A 到 Z、数字 0 到 9（至少带一个修饰键）；前面可加 Ctrl+、Alt+、Shift+、" \
    "Win+，顺序和大小写不限，如 --key F10、--key ctrl+shift+s、--key=Alt+F1"
#define MSG_DIR_FORMS "[i] --dir 要一个文件夹路径，如 --dir D:\\Screenshots"
#define MSG_PEAK_FORMS "[i] --peak 可用：80 到 10000（nits），如 --peak 600"
#define MSG_WHITE_FORMS "[i] --white 可用：40 到 1000（nits），如 --white 200"
#define MSG_EXPOSURE_FORMS                                                                         \
    "[i] --exposure 可用：1/16 到 16，小数或分数，如 --exposure 1.5、--exposure 1/2"
#define MSG_CURVE_FORMS                                                                            \
    "[i] --curve 可用：reinhard（默认）、natural，大小写不限，如 --curve natural"
#define MSG_QUALITY_FORMS                                                                          \
    "[i] --quality 可用：50 到 100（整数，JPEG 质量，默认 90），如 --jpeg --quality 85"
#define MSG_DELAY_FORMS                                                                            \
    "[i] --delay 可用：1 到 60（秒，整数），要和 --once 一起用，如 --once --delay 5"
// Why a --delay was refused although its value is good.
#define MSG_DELAY_NEEDS_ONCE "只能和 --once 一起用"
// --once --delay: said once, before the wait.
#define MSG_DELAY_WAITING "[i] %d 秒后截图…"
// A line of the settings file that is no option or holds a refused value: its number and text.
#define MSG_SETTINGS_LINE_INVALID "[x] zuno.ini 第 %d 行无效：%s"
// The same with why: the command line's reason for the value, or one of the reasons below.
#define MSG_SETTINGS_LINE_INVALID_BECAUSE "[x] zuno.ini 第 %d 行无效：%s（%s）"
#define MSG_SETTINGS_UNKNOWN_NAME "没有这个选项，名字的拼写和大小写要和 --help 列的一样"
#define MSG_SETTINGS_FLAG_TAKES_NO_VALUE "这个选项不带值，只写名字"
#define MSG_SETTINGS_NO_DASHES "设置文件里的选项名前面不带 --"
#define MSG_SETTINGS_COMMAND_LINE_ONLY "只能在命令行上用"
#define MSG_SETTINGS_NO_UTF8 "不是有效的 UTF-8"
// A settings file that is there but gives no settings, with its path; the run ends with exit 8.
#define MSG_SETTINGS_UNREADABLE                                                                    \
    "[x] 设置文件 %s 读不了（是文件夹，或没有读取权限）：改好或删掉它再启动"
#define MSG_SETTINGS_TOO_LARGE "[x] 设置文件 %s 超过 1 MiB，不是设置文件：改好或删掉它再启动"
#define MSG_SETTINGS_NOT_TEXT                                                                      \
    "[x] 设置文件 %s 不是 UTF-8 文本（没有 BOM 的 UTF-16？）：用记事本另存为 UTF-8 再启动"
// An exception inside the --once shot (no memory, most likely), with MSG_REASON_NO_MEMORY or
// MSG_REASON_INTERNAL of the output messages; exit 6.
#define MSG_ONCE_SHOT_ERROR "[x] 截图中途出错（%s），没有完成"
#define MSG_STALE_TEMPS_REMOVED "[i] 清理了 %d 个残留的临时文件"
// --help, -h, /?: every option with its values and an example, then one line per exit code.
#define MSG_USAGE                                                                                                             \
    "用法：zuno.exe [选项]\n"                                                                                            \
    "把光标所在显示器的画面存成 8 位 PNG（HDR 画面先做色调映射）。不带 --once 时常驻，\n"      \
    "按热键（默认 F9）截一张，Ctrl+C 退出。\n"                                                                  \
    "\n"                                                                                                                      \
    "选项（拼写要完全一致；带值的选项写成 --key F10 或 --key=F10，给两次以后一次为准）：\n"    \
    "  --once            启动后立刻截一张就退出，并打印亮度统计\n"                                         \
    "  --stats           每次热键截图后打印亮度统计\n"                                                           \
    "  --raw             不做色调映射，原样存桌面画面（只限 8 位画面）\n"                                \
    "  --hdr             HDR 截图另存一张 16 位 PQ 原图（文件名带 _PQ）\n"                                     \
    "  --follow          每次截前台窗口所在的显示器，而不是启动时光标所在的\n"                       \
    "  --key 键          热键，代替 F9：F1 到 F24（F12 要带修饰键）、PrintScreen、Pause、\n"                \
    "                    ScrollLock、Insert、Home、End、PageUp、PageDown，或字母 A 到 Z、\n"                       \
    "                    数字 0 到 9（至少带一个修饰键）；前面可加 Ctrl+、Alt+、Shift+、Win+，\n"       \
    "                    如 --key F10、--key ctrl+shift+s\n"                                                                \
    "  --dir 文件夹      截图存到这个文件夹，代替 %USERPROFILE%\\Pictures\\ZUNO，\n"                          \
    "                    如 --dir D:\\Screenshots\n"                                                                         \
    "  --peak 尼特       色调曲线的峰值，代替显示器报告的峰值：80 到 10000，如 --peak 600\n"          \
    "  --white 尼特      SDR 白点，代替 Windows 的 SDR 内容亮度：40 到 1000，如 --white 200\n"                \
    "  --exposure 倍数   HDR 截图的曝光：1/16 到 16，小数或分数，如 --exposure 1.5、--exposure "            \
    "1/2\n"                                                                                                                   \
    "  --curve 名称      HDR 截图的色调曲线：reinhard（默认，高光层次多）或 natural（SDR 范围内\n"   \
    "                    保持原样、颜色不变），如 --curve natural\n"                                              \
    "  --quiet           不放快门声和出错提示音\n"                                                                 \
    "  --clip            每张 8 位截图写好后也放进剪贴板（PNG 和位图两种格式）\n"                      \
    "  --by-game         截图按前台程序分子文件夹存放（程序的 exe 名，不带 .exe）\n"                   \
    "  --delay 秒        和 --once 一起用：等这么多秒再截，1 到 60，如 --once --delay 5\n"                   \
    "  --jpeg            存成 JPEG（.jpg）代替 PNG；HDR 截图带增益图，HDR 屏上能看到高光\n"              \
    "  --quality 数值    --jpeg 的质量：50 到 100，默认 90，如 --jpeg --quality 85\n"                             \
    "  --help、-h、/?    显示这份说明\n"                                                                              \
    "  --version         显示版本\n"                                                                                      \
    "\n"                                                                                                                      \
    "例子：zuno.exe --key F10 --dir D:\\Screenshots --stats\n"                                                             \
    "\n"                                                                                                                      \
    "设置文件：%APPDATA%\\ZUNO\\zuno.ini（有就在启动时读）。一行一个选项，写法同命令行但不带 " \
    "--，\n"                                                                                                                 \
    "# 开头的是注释，UTF-8（带不带 BOM 都行）或带 BOM 的 UTF-16，命令行给的优先。例如：\n"       \
    "  key = F10\n"                                                                                                           \
    "  dir = D:\\Shots\n"                                                                                                     \
    "  follow\n"                                                                                                              \
    "  hdr\n"                                                                                                                 \
    "\n"                                                                                                                      \
    "退出码：\n"                                                                                                          \
    "  0  --once 的截图写好了；常驻时按 Ctrl+C 结束；--help 或 --version\n"                                    \
    "  1  拿不到光标所在显示器\n"                                                                                   \
    "  2  没有对应这台显示器的 DXGI output，或 DXGI 不可用\n"                                                  \
    "  3  建不了 Direct3D 11 设备\n"                                                                                     \
    "  4  色调映射着色器（或 --hdr、--jpeg 的 PQ 编码器）编译或建立失败\n"                              \
    "  5  桌面复制启动失败\n"                                                                                         \
    "  6  --once 的截图（或它的 HDR 原图）没写成\n"                                                              \
    "  7  热键注册失败：被别的程序占了，或是 Windows 保留的组合键\n"                                   \
    "  8  选项的值无效，或设置文件有无效的行、读不了，什么都没启动"
