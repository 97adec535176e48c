// The RTF reader on small documents: what it hands the markup engine, and where it fails.

#include <gtest/gtest.h>

#include <string>

#include "rtf_fixture.h"

namespace {

using rtftest::ChainText;
using rtftest::ParseMemory;

// One document with the text its parse must leave in the engine. `name` also becomes part of the
// test's name, so it has to be unique in the table and made of letters, digits and underscores;
// `chunks` is UTF-8 with style changes written as markers such as <B> and </B>.
struct ChunkCase {
    const char* name;
    const char* rtf;
    const char* chunks;
};

// Googletest finds this by argument-dependent lookup, so it has to stand in the namespace of
// ChunkCase. Without it a failing case would be printed as the raw bytes of three pointers.
void PrintTo(const ChunkCase& c, std::ostream* os) {
    *os << c.name;
}

class RtfChunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(RtfChunks, HandsOverTheseChunks) {
    const ChunkCase& c = GetParam();
    QivImport engine;
    // A result of 0 means the document was read to its end, surplus or missing braces included.
    // The assertion stops here on failure, since the chain of a broken parse says nothing about
    // the case.
    ASSERT_EQ(ParseMemory(c.rtf, engine), 0);
    EXPECT_EQ(ChainText(engine), c.chunks);
}

const ChunkCase kChunkCases[] = {
    // Styles, words and their parameters.
    {"bold_group_then_plain_word", R"({\rtf1 {\b bold} plain})", "<M><B>bold</B> plain"},
    {"b0_switches_off", R"({\rtf1 \b a\b0 b})", "<M><B>a</B>b"},
    // A change between two values that are both on gives another on marker.
    {"u_without_and_with_small_parameter_underlines", R"({\rtf1 {\u a}\u8 b\u0 c})", "<M><U>a<U>b</U>c"},
    {"u_with_large_parameter_is_a_character", R"({\rtf1 \u1000 ab})", "<M>Ϩb"},
    {"u_negative_through_the_symbol_table", R"({\rtf1 \u-3913?x})", "<M>•x"},
    {"uc2_drops_two_fallback_characters", R"({\rtf1 \uc2\u228 xyz})", "<M>äz"},
    {"a_brace_ends_the_fallback", R"({\rtf1 {\u228}x})", "<M>äx"},
    {"italic_underline_order_of_markers", R"({\rtf1 {\i\ul0\b a}{\u\b b}})", "<M><B><I>a</I><U>b</U></B>"},
    {"styles_still_on_end_with_off_markers", R"({\rtf1 \b\i\u a)", "<M><B><U><I>a</I></U></B>"},
    {"b_above_8_is_unlisted", R"({\rtf1 \b9 a})", "<M>a"},
    {"parameter_ends_at_its_last_digit", R"({\rtf1 \fs24x a})", "<M><fs 24>x a"},
    {"letter_after_a_unicode_parameter_is_its_fallback", R"({\rtf1 \u945a b})", "<M>α b"},
    {"lone_hyphen_gives_no_parameter", R"({\rtf1 \fs-x})", "<M>x"},
    {"long_word_counts_65_characters", R"({\rtf1 \parxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx a})",
     "<M>a"},
    {"word_of_65_letters_with_a_parameter", R"({\rtf1 \bxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx-12 a})", "<M>a"},
    {"character_words", R"({\rtf1 a\tab b\line c\cell d\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})",
     "<M>a\tb\nc d—–•‘’“”"},
    {"control_symbols", "{\\rtf1 \\{\\}\\\\\\_\\~\\:\\|\\-x\\\ny}", "<M>{}\\-\u00A0:|x\ny"},
    {"raw_line_ends_are_ignored", "{\\rtf1 a\r\nb\nc}", "<M>abc"},
    // Font size, colour and plain.
    {"font_size_marker", R"({\rtf1 \fs28 a})", "<M><fs 28>a"},
    {"plain_sets_size_24_and_first_colour", R"({\rtf1{\colortbl;\red1\green2\blue3;}\b a\plain b})",
     "<M><B>a</B><fs 24><cf #010203>b"},
    {"cf_past_the_table_keeps_the_colour", R"({\rtf1{\colortbl;\red255\green0\blue0;}\cf2 a\cf1 b\cf0 c})",
     "<M>a<cf #FF0000>b<cf auto>c"},
    {"a_set_component_opens_the_next_entry", R"({\rtf1{\colortbl\red1\red2\blue3;}\cf2 a})", "<M><cf #020003>a"},
    // Skipped groups.
    {"starred_unlisted_group_is_skipped_whole", R"({\rtf1 {\*\unknown x{\b y}z}after})", "<M>after"},
    {"unstarred_unlisted_word_is_ignored", R"({\rtf1 {\unknown x}})", "<M>x"},
    {"star_marks_only_the_next_word", R"({\rtf1 {\upr{a}{\*\ud{\langfe1049 b}}}})", "<M>b"},
    {"star_inside_a_group_marks_nothing", R"({\rtf1 {\i0\*\cs7\b0 text}})", "<M>text"},
    {"skipped_destination_words", R"({\rtf1 {\header h}{\stylesheet{\s1 s;}}{\comment c}t})", "<M>t"},
    {"colour_table_in_a_skipped_group_has_no_effect", R"({\rtf1 {\*\x{\colortbl;\red9\green9\blue9;}}\cf1 a})",
     "<M>a"},
    // Fonts and code pages.
    {"symbol_font_maps_letters", R"({\rtf1{\fonttbl{\f1 Symbol;}}\f1 a})", "<M>α"},
    {"font_name_tested_from_its_start", R"({\rtf1{\fonttbl{\f1 MySymbol;}}\f1 a})", "<M>a"},
    {"ansi_code_page_is_1251", R"({\rtf1 \'c0\'e1})", "<M>Аб"},
    {"ansicpg_sets_the_page", R"({\rtf1\ansicpg1252 \'e9})", "<M>é"},
    {"font_charset_sets_the_page", R"({\rtf1\ansicpg1252{\fonttbl{\f1\fcharset204 Arial;}}\f1\'c0})", "<M>А"},
    {"unknown_font_keeps_the_page", R"({\rtf1\ansicpg1252{\fonttbl{\f1\fcharset204 Arial;}}\f7\'e9})", "<M>é"},
    {"charset_2_is_the_symbol_page", R"({\rtf1{\fonttbl{\f1\fcharset2 Wingdings;}}\f1\'61\'80})", "<M>α\uF080"},
    {"double_byte_pair", R"({\rtf1\ansicpg932 \'82\'a0})", "<M>あ"},
    {"double_byte_lead_alone", R"({\rtf1\ansicpg932 \'82\par x})", "<M>\uFFFD\nx"},
    {"double_byte_lead_before_a_brace", R"({\rtf1\ansicpg936 \'b0}x)", "<M>\uFFFDx"},
    {"double_byte_bad_trail", R"({\rtf1\ansicpg949 \'b0 x})", "<M>\uFFFD x"},
    {"fallback_counted_in_bytes", R"({\rtf1\ansicpg932\uc2\u12354\'82\'a0x})", "<M>あx"},
    {"page_without_converter_keeps_ascii", R"({\rtf1\ansicpg10001 a\'41\'e9})", "<M>aA\uFFFD"},
    // Alignment and footnotes.
    {"second_alignment_change_in_a_line_breaks_it", R"({\rtf1 \qc a\qr b\par\qj c})", "<M>a\nb\nc"},
    {"same_alignment_changes_nothing", R"({\rtf1 \ql a\ql b})", "<M>ab"},
    {"footnote_stands_inline", R"({\rtf1 a{\footnote note  }b})", "<M>a {{note}} b"},
    // Title, author, suppressed text.
    {"info_text_is_not_body_text", R"({\rtf1{\info{\title T}{\author A}{\doccomm c}}x})", "<M>x"},
    {"upr_shows_the_unicode_group", R"({\rtf1 {\upr{a}{\*\ud{b}}}})", "<M>b"},
    // Pictures.
    {"picture_hex_with_line_breaks", "{\\rtf1{\\pict\\pngblip 01 0\r\n2ab\r\n}}", "<M><pict 2 3>"},
    {"odd_digit_count_keeps_the_high_nibble", R"({\rtf1{\pict\jpegblip abc}})", "<M><pict 1 2>"},
    {"unlisted_words_in_a_picture_are_ignored", R"({\rtf1{\pict\picw10\pngblip ff}})", "<M><pict 2 1>"},
    {"format_not_given", R"({\rtf1{\pict 00}})", "<M><pict 13 1>"},
    {"two_pictures_of_one_image", R"({\rtf1{\*\shppict{\pict\pngblip 0102}}{\nonshppict{\pict\wmetafile8 0304}}})",
     "<M><pict 2 2><pict 9 2>"},
    {"bin_bytes_are_skipped", "{\\rtf1 a\\bin3 \\}{b}", "<M>ab"},
    // Braces.
    {"surplus_right_brace_is_ignored", R"({\rtf1 a}}b)", "<M>ab"},
    {"missing_right_brace_is_no_error", R"({\rtf1 {\b a)", "<M><B>a</B>"},
    {"only_the_signature", R"({\rtf)", "<M>"},
};

// The case name replaces the running index that googletest would put at the end of the test name,
// so one case can be picked with a filter, and moving rows in the table renames no test.
INSTANTIATE_TEST_SUITE_P(Cases, RtfChunks, ::testing::ValuesIn(kChunkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtfReader, TitleAndAuthorReachTheEngine) {
    QivImport engine;
    ASSERT_EQ(ParseMemory(R"({\rtf1{\info{\title One}{\title Two}{\author Me}}x})", engine), 0);
    // Two \title groups stand in the document and the later one replaces the earlier: the result
    // is "Two", not "OneTwo".
    EXPECT_EQ(engine.bookTitle.View(), u"Two");
    EXPECT_EQ(engine.authors.View(), u"Me");

    // The same engine takes a second document that has no \info group. Empty fields here show that
    // a parse starts by dropping the previous title and author.
    ASSERT_EQ(ParseMemory(R"({\rtf1 x})", engine), 0);
    EXPECT_TRUE(engine.bookTitle.IsEmpty());
    EXPECT_TRUE(engine.authors.IsEmpty());
}

// The default language suggests the book's language by its ISO 639 code.
TEST(RtfReader, TheDefaultLanguageIsSuggested) {
    struct Case {
        const char* rtf;
        const char16_t* code;
    };
    // The region does not reach the code: 2057 gives plain "en". The rows with an empty code come
    // after rows that set one.
    const Case cases[] = {
        {R"({\rtf1\deflang1036 x})", u"fr"},
        {R"({\rtf1\deflang1049\deflangfe1049 x})", u"ru"},
        {R"({\rtf1\deflang2057 x})", u"en"},        // English (United Kingdom)
        {R"({\rtf1\deflang1024 x})", u""},          // no language
        {R"({\rtf1\deflang x})", u""},
        {R"({\rtf1\lang1036 x})", u""},            // a run's language is no default
        {R"({\rtf1{\*\x\deflang1036} x})", u""},  // in a skipped group
    };
    // One engine serves the whole table, so the value of an earlier row is still there when the
    // next parse starts. After "en" from 2057, the row with 1024 passes only if the parse itself
    // clears the suggestion.
    QivImport engine;
    for (const Case& c : cases) {
        ASSERT_EQ(ParseMemory(c.rtf, engine), 0) << c.rtf;
        EXPECT_EQ(engine.suggestedLanguage.View(), std::u16string_view(c.code)) << c.rtf;
    }
}

TEST(RtfReader, OpenRefusesWhatIsNotRtf) {
    QivImport engine;
    // The signature is the five characters {\rtf in small letters. These texts are empty, cut one
    // letter short, in capitals, or lack the brace, and give 1, the code for a failed opening. The
    // table above holds the counterpart: {\rtf alone is accepted and gives an empty body.
    for (const char* text : {"", "{\\rt", "{\\RTF1 x}", "rtf1"})
        EXPECT_EQ(ParseMemory(text, engine), 1) << text;
    QivRtf reader;
    // True is the answer for a refusal. A null pointer is refused even though the length given
    // with it is 10.
    EXPECT_TRUE(reader.OpenMemory(nullptr, 10));
}

TEST(RtfReader, BinPastTheEndFailsTheParse) {
    QivImport engine;
    // \bin5 claims five bytes and two, `xy`, are left. The result is 2 and not 1, because the
    // document had already been opened and the failure came while reading it.
    EXPECT_EQ(ParseMemory(R"({\rtf1 a\bin5 xy)", engine), 2);
    EXPECT_EQ(ChainText(engine), "<M>a");  // what came before stays with the engine
}

}  // namespace
