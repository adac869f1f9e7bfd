/*
 * Builds the list of synthetic crops by crossing a fixed table of texts with fonts, sizes and
 * themes. corpus() walks the table in order and derives six styles for each text from its position
 * by modular arithmetic, so the list is the same on every call and stays grouped by text. A crop
 * holds only its lines and style; no image is drawn here. The kind picks the font list and gives
 * the first word of a crop's name.
 */
#include "corpus.h"

namespace bench {
namespace {

struct Text {
  Kind kind;
  QStringList lines;
};

// UI text as it appears on a desktop: menus, dialogs, chat, documents, code.
const std::vector<Text>& texts() {
  // Built on the first call and shared afterwards, so the reference stays valid between calls.
  // Position matters: a text added at the end leaves the earlier crops as they were, while one
  // inserted shifts the styles of those after it.
  static const std::vector<Text> all = {
      {Kind::kChinese, {QStringLiteral("网络连接已断开，请检查设置后重试。")}},
      {Kind::kChinese, {QStringLiteral("文件 编辑 视图 帮助")}},
      {Kind::kChinese,
       {QStringLiteral("今天下午三点在二号会议室开会，"), QStringLiteral("请大家准时参加。")}},
      {Kind::kChinese,
       {QStringLiteral("用户名或密码错误"), QStringLiteral("忘记密码？"),
        QStringLiteral("注册新账号")}},
      {Kind::kChinese,
       {QStringLiteral("本周工作安排如下："), QStringLiteral("一、整理项目文档"),
        QStringLiteral("二、完成测试报告"), QStringLiteral("三、准备下周的演示")}},
      {Kind::kEnglish, {QStringLiteral("The quick brown fox jumps over the lazy dog.")}},
      {Kind::kEnglish,
       {QStringLiteral("Your changes have been saved."),
        QStringLiteral("Last modified 3 minutes ago by Alice")}},
      {Kind::kEnglish,
       {QStringLiteral("Settings"), QStringLiteral("Network and Internet"),
        QStringLiteral("Bluetooth and devices"), QStringLiteral("Personalization")}},
      {Kind::kEnglish,
       {QStringLiteral("Do you want to close without saving?"),
        QStringLiteral("Your changes will be lost.")}},
      {Kind::kEnglish,
       {QStringLiteral("Downloading updates (45%)"),
        QStringLiteral("Please do not turn off your computer.")}},
      {Kind::kMixed, {QStringLiteral("下载 Qt 5.15 安装包（约 1.2 GB）")}},
      {Kind::kMixed,
       {QStringLiteral("请在 Settings 中打开 Wi-Fi 开关，"),
        QStringLiteral("然后重新启动 Chrome 浏览器。")}},
      {Kind::kMixed,
       {QStringLiteral("版本 2.4.1 已发布：修复了 PDF 导出问题"),
        QStringLiteral("详情见 https://example.com/notes")}},
      {Kind::kMixed, {QStringLiteral("使用 Python 3.11 运行脚本，结果保存到 output.txt")}},
      {Kind::kMixed,
       {QStringLiteral("已连接到 GitHub 账户"),
        QStringLiteral("同步了 12 个仓库，最后更新于 10:45")}},
      {Kind::kCode,
       {QStringLiteral("int main(int argc, char** argv) {"), QStringLiteral("  return 0;"),
        QStringLiteral("}")}},
      {Kind::kCode, {QStringLiteral("for i in range(10):"), QStringLiteral("    print(i * 2)")}},
      {Kind::kCode, {QStringLiteral("git commit -m \"fix build on arm64\"")}},
      {Kind::kCode,
       {QStringLiteral("const auto x = std::make_unique<Foo>();"),
        QStringLiteral("if (x->ready()) x->run(42);")}},
      {Kind::kCode,
       {QStringLiteral("SELECT name, age FROM users"),
        QStringLiteral("WHERE age > 18 ORDER BY name;")}},
      // Added with the serif, Nimbus and bitmap faces.
      {Kind::kChinese,
       {QStringLiteral("系统更新已准备就绪"), QStringLiteral("是否立即重启计算机？")}},
      {Kind::kChinese, {QStringLiteral("复制 粘贴 剪切 全选")}},
      {Kind::kChinese, {QStringLiteral("您的账户余额不足，请及时充值。")}},
      {Kind::kEnglish, {QStringLiteral("Connection timed out after 30 seconds.")}},
      {Kind::kEnglish,
       {QStringLiteral("Open File"), QStringLiteral("Recent Projects"), QStringLiteral("Quit")}},
      {Kind::kMixed, {QStringLiteral("打开 Terminal 输入 sudo apt update 命令")}},
      {Kind::kMixed, {QStringLiteral("邮件已发送给 Bob 和 Carol，共 3 个附件")}},
      {Kind::kMixed,
       {QStringLiteral("当前 CPU 占用 85%，内存剩余 2.3 GB"), QStringLiteral("点击 OK 继续安装")}},
      {Kind::kMixed, {QStringLiteral("在 Excel 表格中选择数据（A1:C10）")}},
      {Kind::kCode, {QStringLiteral("echo $HOME > /tmp/out.log")}},
      {Kind::kCode,
       {QStringLiteral("let v: Vec<u8> = vec![1, 2, 3];"),
        QStringLiteral("println!(\"{:?}\", v);")}},
  };
  return all;
}

}  // namespace

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::kChinese:
      return "Chinese";
    case Kind::kEnglish:
      return "English";
    case Kind::kMixed:
      return "mixed";
    case Kind::kCode:
      return "code";
  }
  // Reached only by a value outside the enumerators. With no default case, a compiler that checks
  // enum switches can point out a kind added without a name.
  return "?";
}

// The first crop is "Chinese DejaVu Sans 11px light". The text is not part of the name, so crops
// of different texts can share one.
QString Crop::name() const {
  return QStringLiteral("%1 %2 %3px %4")
      .arg(kind_name(kind), style.family)
      .arg(style.pixel_size)
      .arg(style.dark ? "dark" : "light");
}

std::vector<Crop> corpus() {
  // Proportional fonts of common desktops and documents, sans and serif, and a bitmap CJK face;
  // code in monospaced ones. Chinese glyphs come from the CJK font that the system falls back
  // to, as on a desktop.
  const QStringList text_fonts = {
      "DejaVu Sans", "Liberation Sans", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
      "Nimbus Sans", "DejaVu Serif",    "Liberation Serif",    "WenQuanYi Zen Hei Sharp"};
  const QStringList code_fonts = {"DejaVu Sans Mono", "Liberation Mono", "WenQuanYi Micro Hei Mono",
                                  "Nimbus Mono PS", "WenQuanYi Zen Hei Mono"};
  const int sizes[] = {11, 12, 13, 14, 15, 16};
  std::vector<Crop> crops;
  // Counts texts of every kind, not just those sharing a font list: the first code text has t =
  // 15, so it starts at font 15 % 5 = 0 and size index 15 % 6 = 3, 14 px.
  int t = 0;
  for (const Text& text : texts()) {
    const QStringList& fonts = text.kind == Kind::kCode ? code_fonts : text_fonts;
    // Each text in every size, three fonts and both themes; the start shifts from text to text,
    // so that across the corpus every font comes in both themes and most sizes.
    for (int variant = 0; variant < 6; ++variant) {
      text_crops::Style style;
      // Halving the variant keeps one font for a light and dark pair: t = 0 gives fonts 0, 0, 1,
      // 1, 2, 2. The three differ because both lists have at least three names.
      style.family = fonts[(variant / 2 + t) % fonts.size()];
      // Six variants over six sizes use each once: t = 1 gives 12, 13, 14, 15, 16, 11. Light then
      // has 12, 14 and 16; an even t gives it 11, 13 and 15.
      style.pixel_size = sizes[(variant + t) % 6];
      style.dark = variant % 2 == 1;
      crops.push_back({text.kind, text.lines, style});
    }
    ++t;
  }
  return crops;
}

}  // namespace bench
