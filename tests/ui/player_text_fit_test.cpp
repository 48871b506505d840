// Text that shows player data (names, scores, gold) stays inside its box: it shrinks down to a
// floor, then is cut with an ellipsis; names in scripts DejaVu lacks are drawn from the fallback
// fonts. Checked on the fitting itself and on the screens that show such text: the rank rows,
// the garage's gold, the game-over result and name panels.
#include "flow/FlowFixture.h"
#include "menu/MenuFixture.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Fonts.h"
#include "engine/ui/UIDraw.h"
#include "engine/ui/UIRoot.h"
#include "game/screens/RankDlg.h"

using engine::Canvas2D;
using engine::Fonts;

namespace {

// The parentheses matter: with braces, std::string would take 16 and 'W' as two characters.
const std::string kWide16(16, 'W');                             // the widest name the input takes
// Three bytes per character in UTF-8, 48 in all, so a cut at an arbitrary byte would split a
// character.
const std::string kChinese16 = "赛车手王小明的名字很长很长很长长";  // 16 characters
const std::string kKoreanJapanese = "김민준レーサー";
// The ellipsis character as its three UTF-8 bytes. It is one character to draw but three to
// subtract from a length.
const std::string kEllipsis = "\xE2\x80\xA6";

std::vector<uint32_t> codePoints(const std::string& s) {
    std::vector<uint32_t> out;
    // The loop has no step of its own: decodeUtf8 takes the index by reference and moves it past
    // the character it read.
    for (size_t i = 0; i < s.size();) out.push_back(engine::decodeUtf8(s, i));
    return out;
}

// The length check comes first because the subtraction is unsigned and would wrap for a short
// string. An empty ending matches every string, so callers that strip a suffix test for an empty
// one themselves.
bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// ---- The fitting itself -------------------------------------------------------------------------

struct FitCase {
    // Also becomes the test's name, so it must be unique and hold only characters googletest
    // accepts there.
    const char* what;
    std::string text;
    float size, minSize, box;
    // Text that must survive a cut, such as an input's caret. Its width is reserved even when the
    // text does not end with it.
    std::string suffix;
    enum { Untouched, Shrunk, Cut } expect;
};

class TextFitting : public ::testing::TestWithParam<FitCase> {
protected:
    void SetUp() override {
        if (!Fonts::available()) GTEST_SKIP() << "no fonts: text is not drawn";
    }
};

TEST_P(TextFitting, DrawsWithinTheBoxAtTheLargestSizeThatFits) {
    const FitCase& c = GetParam();
    const float margin = 2.0f;
    const Canvas2D::FitResult r = Canvas2D::fitText(c.text, c.size, c.minSize, true, c.box, margin, c.suffix);
    // Measures the way the fitting has to: a missing suffix is added, so "WWWWWWW" is measured as
    // "WWWWWWW|" and the text does not change size when the caret blinks. The margin counts on
    // both sides.
    const auto width = [&](const std::string& t, float px) {
        std::string measured = t;
        if (!c.suffix.empty() && !endsWith(t, c.suffix)) measured += c.suffix;
        return Canvas2D::measureText(measured, px, true).x + 2.0f * margin;
    };
    EXPECT_LE(width(r.text, r.size), c.box) << r.text << " at " << r.size;
    EXPECT_GE(r.size, c.minSize);
    EXPECT_LE(r.size, c.size);
    switch (c.expect) {
        case FitCase::Untouched:
            EXPECT_EQ(r.text, c.text);
            EXPECT_EQ(r.size, c.size);
            EXPECT_FALSE(r.cut);
            break;
        case FitCase::Shrunk:
            EXPECT_EQ(r.text, c.text);
            EXPECT_LT(r.size, c.size);
            EXPECT_GT(width(c.text, r.size + 1.0f), c.box);  // one pixel more would not fit
            EXPECT_FALSE(r.cut);
            break;
        case FitCase::Cut: {
            EXPECT_TRUE(r.cut);
            // Cutting is the last resort, so a cut text is always at the smallest size.
            EXPECT_EQ(r.size, c.minSize);
            EXPECT_TRUE(endsWith(r.text, kEllipsis + c.suffix)) << r.text;
            // As many whole characters as fit: one more would not.
            const std::string body = c.text.substr(0, c.text.size() - c.suffix.size());
            // Takes the ellipsis and the suffix off the end by their byte lengths, leaving what
            // was kept of the original text.
            const std::string kept = r.text.substr(0, r.text.size() - kEllipsis.size() - c.suffix.size());
            // Makes sure that there is a next character to decode below.
            ASSERT_LT(kept.size(), body.size());
            EXPECT_EQ(body.compare(0, kept.size(), kept), 0) << "the kept part is the start of the text";
            size_t next = kept.size();
            // Moves next past one whole character, one byte for a W and three for a Chinese one,
            // so that the text tried next is longer by exactly that character.
            engine::decodeUtf8(body, next);
            EXPECT_GT(width(body.substr(0, next) + kEllipsis + c.suffix, r.size), c.box);
            break;
        }
    }
}

// The floor decides between shrinking and cutting: sixteen W in a box of 300 shrink when 14 is
// allowed but are cut when the floor is 24. The last two cases cover the caret, once present in
// the text and once only reserved.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFitting,
    ::testing::Values(FitCase{"ShortName", "Ann", 32.0f, 18.0f, 300.0f, "", FitCase::Untouched},
                      FitCase{"WideNameShrinks", kWide16, 32.0f, 14.0f, 300.0f, "", FitCase::Shrunk},
                      FitCase{"WideNameIsCutAtTheFloor", kWide16, 32.0f, 24.0f, 300.0f, "", FitCase::Cut},
                      FitCase{"ChineseNameShrinks", kChinese16, 46.0f, 20.0f, 440.0f, "", FitCase::Shrunk},
                      FitCase{"ChineseNameIsCut", kChinese16, 46.0f, 30.0f, 300.0f, "", FitCase::Cut},
                      FitCase{"BigGoldShrinks", "999999999", 30.0f, 15.0f, 112.5f, "", FitCase::Shrunk},
                      FitCase{"CaretKeptAfterTheCut", kWide16 + "|", 46.0f, 30.0f, 300.0f, "|", FitCase::Cut},
                      FitCase{"CaretMeasuredWhenHidden", "WWWWWWW", 46.0f, 10.0f, 330.0f, "|", FitCase::Shrunk}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.what); });

TEST(FallbackFonts, DrawEveryScriptANameMayBeTypedIn) {
    if (!Fonts::available()) GTEST_SKIP() << "no fonts: text is not drawn";
    // U+FFFD, the replacement mark. Its place in the glyph texture is what tells a real glyph from
    // a missing one below.
    const Fonts::Glyph* mark = Fonts::glyph(0xFFFD, 32, true);
    ASSERT_NE(mark, nullptr);
    // Latin, Chinese, Korean, Japanese kana, Devanagari, Thai, Arabic, Cyrillic.
    for (uint32_t cp : {0x57u, 0x8D5Bu, 0xAE40u, 0x30ECu, 0x0915u, 0x0E01u, 0x0628u, 0x0416u}) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << cp);
        EXPECT_TRUE(Fonts::covers(cp));
        const Fonts::Glyph* g = Fonts::glyph(cp, 32, true);
        ASSERT_NE(g, nullptr);
        EXPECT_GT(g->width, 0);
        EXPECT_GT(g->advance, 0);
        EXPECT_NE(g->uv0, mark->uv0);  // its own glyph, not the replacement mark
    }
    // A code point no font has draws as the replacement mark instead of nothing.
    EXPECT_FALSE(Fonts::covers(0x10FFFD));
    // The last private-use code point of Unicode, which no installed font is expected to fill. It
    // must share the mark's texture position and advance, so the text keeps a visible sign and its
    // width.
    const Fonts::Glyph* unknown = Fonts::glyph(0x10FFFD, 32, true);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->uv0, mark->uv0);
    EXPECT_EQ(unknown->advance, mark->advance);
}

// ---- On the screens -------------------------------------------------------------------------------

// The text command of the label on `node` this frame; null when it is not drawn.
const engine::UIDrawCommand* commandOf(const std::vector<engine::UIDrawCommand>& cmds, const engine::Node* node) {
    // The pointer leads into the caller's vector and is good only until that vector is filled
    // again.
    for (const auto& c : cmds)
        if (c.kind == engine::UIDrawCommand::Kind::Text && c.node == node) return &c;
    return nullptr;
}

// Allows half a unit on each side, so boxes that share an edge still count as inside despite
// rounding.
bool inside(const engine::UIRect& inner, const engine::UIRect& outer) {
    const float e = 0.5f;
    return inner.min.x >= outer.min.x - e && inner.max.x <= outer.max.x + e && inner.min.y >= outer.min.y - e &&
           inner.max.y <= outer.max.y + e;
}

// The label on `labelNode` is drawn, every character with a glyph of its own, no wider than its
// box, and its box lies within `panel`.
void expectFitsIn(const std::vector<engine::UIDrawCommand>& cmds, const engine::Node* labelNode,
                  const engine::UIRect& panel, const std::string& expectedText) {
    // The ASSERT checks in this helper end only the helper, not the calling test, which goes on to
    // its next label.
    ASSERT_NE(labelNode, nullptr);
    SCOPED_TRACE(labelNode->name() + " showing " + expectedText);
    const auto* label = labelNode->getComponent<engine::UILabel>();
    ASSERT_NE(label, nullptr);
    std::string shown = label->text();  // a focused input adds its caret
    if (!label->fitSuffix.empty() && endsWith(shown, label->fitSuffix)) shown.resize(shown.size() - label->fitSuffix.size());
    // The label must hold the full text. The drawn text may be shorter, since a cut with an
    // ellipsis is allowed, so width and glyphs are checked on the command instead.
    EXPECT_EQ(shown, expectedText);
    const engine::UIDrawCommand* c = commandOf(cmds, labelNode);
    ASSERT_NE(c, nullptr) << "not drawn";
    ASSERT_FALSE(c->text.empty());
    const float outline = c->effect == engine::UILabel::Effect::None ? 0.0f : c->effectPx;
    // The outline adds its thickness on both sides of the text.
    EXPECT_LE(engine::Canvas2D::measureText(c->text, c->fontPx, c->bold).x + 2.0f * outline, c->size.x + 0.5f)
        << c->text << " at " << c->fontPx << " px in " << c->size.x << " px";
    // The label's floor is in UI units and the command's size in pixels, so the scale converts it;
    // the half pixel covers rounding.
    EXPECT_GE(c->fontPx + 0.5f, label->minFontSize * engine::UIRoot::scale());
    for (uint32_t cp : codePoints(c->text)) EXPECT_TRUE(engine::Fonts::covers(cp)) << "U+" << std::hex << cp;
    EXPECT_TRUE(inside(label->uiRect(), panel)) << "the label's box leaves its panel";
}

engine::UIRect rectOf(const engine::Node* n) {
    // A missing node or sprite gives a default rectangle instead of a crash, which is why callers
    // check that the width is above zero.
    const auto* s = n ? n->getComponent<engine::UISprite>() : nullptr;
    return s ? s->uiRect() : engine::UIRect{};
}

class PlayerTextOnMenuScreens : public menutest::MenuFixture {
protected:
    void SetUp() override {
        // The base class is set up even when the test is then skipped, because googletest still
        // runs TearDown after a skip.
        MenuFixture::SetUp();
        if (!Fonts::available()) GTEST_SKIP() << "no fonts: text is not drawn";
    }
};

TEST_F(PlayerTextOnMenuScreens, RankRowsAndTheGaragesGoldStayInTheirBoxes) {
    saved(999999999);
    // Added from the highest score down, the order in which the rows are expected.
    game::LocalDB::addScore(kWide16, 987654321);
    game::LocalDB::addScore(kChinese16, 123456);
    game::LocalDB::addScore(kKoreanJapanese, 54321);
    loadMenu();
    click("rank");
    std::vector<engine::UIDrawCommand> cmds;
    engine::UIDraw::collect(cmds);
    engine::Node* rankScreen = baseLayer()->find("RankDlg");
    const engine::UIRect frame = rectOf(rankScreen->find("Frame"));
    ASSERT_GT(frame.size().x, 0.0f);
    const auto& rows = rankScreen->getComponent<game::RankDlg>()->items;
    const std::pair<std::string, int> expected[] = {{kWide16, 987654321}, {kChinese16, 123456}, {kKoreanJapanese, 54321}};
    for (size_t i = 0; i < 3; ++i) {
        engine::Node* row = rows[i].m_trans.get();
        expectFitsIn(cmds, row->find("namefield"), frame, expected[i].first);
        expectFitsIn(cmds, row->find("score"), frame, std::to_string(expected[i].second));
        // The name's box ends before the score's begins.
        EXPECT_LE(row->find("namefield")->getComponent<engine::UILabel>()->uiRect().max.x,
                  row->find("score")->getComponent<engine::UILabel>()->uiRect().min.x);
    }
    EXPECT_FALSE(rankScreen->find(game::RankDlg::EMPTY_NOTE)->activeSelf());

    click("backBtn");
    click("play", 20);
    // Collected again after the change of screen, because expectFitsIn needs the commands of the
    // labels now shown.
    engine::UIDraw::collect(cmds);
    engine::Node* goldPanel = baseLayer()->find("SelectCarDlg/TopBar/GoldPanel");
    ASSERT_NE(goldPanel, nullptr);
    expectFitsIn(cmds, goldPanel->find("gold"), rectOf(goldPanel->find("Back")), "999999999");
}

class PlayerTextOnGameOver : public flowtest::FlowFixture {
protected:
    void SetUp() override {
        FlowFixture::SetUp();
        if (!Fonts::available()) GTEST_SKIP() << "no fonts: text is not drawn";
    }
};

TEST_F(PlayerTextOnGameOver, TheResultAndTheNameFieldStayInTheirPanels) {
    engine::SettingsStore::instance().setString("playName", kWide16);
    loadRace();
    tapThroughCountdown();
    // Chosen to be long. Floats of this size lie 8 apart, so 123456789 is stored as 123456792, and
    // that is the text expected below.
    game::Global::m_distance = 123456789.0f;
    crashToGameOver(987654321);
    frames(20);
    std::vector<engine::UIDrawCommand> cmds;
    engine::UIDraw::collect(cmds);
    engine::Node* result = overDlg()->high->trans.get();
    const engine::UIRect resultRect = rectOf(result);
    expectFitsIn(cmds, result->find("Distance"), resultRect, "123456792");  // the float's nearest
    // Exact to the last digit: passed through a float, this score would become 987654336.
    expectFitsIn(cmds, result->find("Score"), resultRect, "987654321");
    // Time and gold depend on how the race ran, so they are compared with the HUD's own values,
    // not with fixed ones.
    expectFitsIn(cmds, result->find("Time"), resultRect, ui()->timeStr());
    expectFitsIn(cmds, result->find("Gold"), resultRect, std::to_string(ui()->gold()));

    for (const std::string& name : {kWide16, kChinese16}) {
        // Stored before the panel opens, so that the field comes up with this name.
        engine::SettingsStore::instance().setString("playName", name);
        act("click Submit");
        frames(20);
        engine::UIDraw::collect(cmds);
        engine::Node* names = overDlg()->submit->trans.get();
        const engine::UIRect field = rectOf(names->find("EnterName"));
        ASSERT_GT(field.size().x, 0.0f);
        expectFitsIn(cmds, names->find("EnterName/Text"), field, name);
        expectFitsIn(cmds, names->find("YOUscore/Score"), rectOf(names), "987654321");
        // Closes the panel, so that the next turn opens it anew with the other name.
        act("click No");
        frames(20);
    }
}

}  // namespace
