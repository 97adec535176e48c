/*
 * Holds the constant data that turns the numbers in LIT markup into names, one set for HTML pages
 * and one for the OPF package description. A caller takes a set from LitHtmlTables or
 * LitOpfTables, finds the tag by its position in the tag table, and gets the tag's name with its
 * own attribute list. An attribute number has a meaning only together with its tag: 1004 is
 * "target" on "a", "src" on "img" and "href" on "base". Several tags share one list, so a change
 * to a list reaches each tag that names it.
 */
#include "import/documents/lit_tables.h"

// The numbers of tags and attributes in the binary markup of LIT books. A tag's own list is
// searched before the global one; the first match wins. A name starting with "<" is read and not
// written.

namespace {

// No OPF tag has a list of its own, so this one alone decides the attributes there: 7 is "href" on
// "item" and on "reference" alike.
const LitAttribute kOpfGlobal[] = {
    {3, "<guid"}, {4, "<minimum_level"}, {5, "<attr5"}, {6, "id"}, {7, "href"}, {8, "media-type"}, {9, "fallback"},
    {10, "idref"}, {11, "xmlns:dc"}, {12, "xmlns:oebpackage"}, {13, "role"}, {14, "file-as"}, {15, "event"},
    {16, "scheme"}, {17, "title"}, {18, "type"}, {19, "unique-identifier"}, {20, "name"}, {21, "content"},
    {22, "xml:lang"},
};
// Serves the tags whose own list is empty or lacks the number. Many tag lists repeat 32838, 32843,
// 33770 and 33771 with the same names as here, so those four read the same either way.
const LitAttribute kHtmlGlobal[] = {
    {32784, "tabindex"}, {32838, "title"}, {32843, "style"}, {32845, "disabled"}, {33770, "class"}, {33771, "id"},
    {33790, "datafld"}, {33791, "datasrc"}, {33792, "dataformatas"}, {34774, "accesskey"}, {37778, "lang"},
    {37869, "language"}, {37886, "dir"}, {38769, "onmouseover"}, {38770, "onmouseout"}, {38771, "onmousedown"},
    {38772, "onmouseup"}, {38773, "onmousemove"}, {38774, "onkeydown"}, {38775, "onkeyup"}, {38776, "onkeypress"},
    {38777, "onclick"}, {38778, "ondblclick"}, {38782, "onhelp"}, {38783, "onfocus"}, {38784, "onblur"},
    {38787, "onrowexit"}, {38788, "onrowenter"}, {38790, "onbeforeupdate"}, {38791, "onafterupdate"},
    {38794, "onreadystatechange"}, {38800, "onscroll"}, {38804, "ondragstart"}, {38805, "onresize"},
    {38806, "onselectstart"}, {38807, "onerrorupdate"}, {38809, "ondatasetchanged"}, {38810, "ondataavailable"},
    {38811, "ondatasetcomplete"}, {38812, "onfilterchange"}, {38815, "onlosecapture"}, {38816, "onpropertychange"},
    {38818, "ondrag"}, {38819, "ondragend"}, {38820, "ondragenter"}, {38821, "ondragover"}, {38822, "ondragleave"},
    {38823, "ondrop"}, {38824, "oncut"}, {38825, "oncopy"}, {38826, "onpaste"}, {38827, "onbeforecut"},
    {38828, "onbeforecopy"}, {38829, "onbeforepaste"}, {38831, "onrowsdelete"}, {38832, "onrowsinserted"},
    {38833, "oncellchange"}, {38834, "oncontextmenu"}, {38838, "onbeforeeditfocus"},
};
// 32769, "name" here, is absent from the global list, so a tag that takes a name needs the entry
// in its own.
const LitAttribute kHtml_a[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {1, "href"}, {1004, "target"},
    {1006, "rel"}, {1007, "rev"}, {1008, "urn"}, {1009, "methods"}, {32769, "name"},
};
// Shared by "address", "plaintext" and "tag61"; their title, style, class and id come from the
// global list.
const LitAttribute kHtml_address[] = {
    {37785, "clear"},
};
// Numbers from 35771 up agree with those of "object" where both have them, but not with "frame",
// where 35772 is "frameborder".
const LitAttribute kHtml_applet[] = {
    {32769, "name"}, {32774, "width"}, {32775, "height"}, {32842, "align"}, {35771, "classid"}, {35772, "data"},
    {35775, "codebase"}, {35776, "codetype"}, {35777, "code"}, {35778, "type"}, {35781, "vspace"},
    {35782, "hspace"}, {38798, "onerror"},
};
// Close to the list of "a" but not interchangeable with it: "target" is 1005 here and 1004 there,
// and 1006 is "alt" here and "rel" there.
const LitAttribute kHtml_area[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {1, "href"}, {1002, "shape"},
    {1003, "coords"}, {1005, "target"}, {1006, "alt"}, {1007, "nohref"},
};
// The list of twenty inline tags, from "b" and "big" to "u" and "var". An entry added for one of
// them applies to all twenty, so a tag that needs its own attribute needs its own list.
const LitAttribute kHtml_b[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"},
};
// "href" has a number of its own on this tag, 1004, while "a" and "area" use 1 and "link" uses
// 1006.
const LitAttribute kHtml_base[] = {
    {1004, "href"}, {1005, "target"},
};
// "size" is 37795 here but 37788 on "font"; "color" and "face" have the same numbers on both.
const LitAttribute kHtml_basefont[] = {
    {37771, "color"}, {37787, "face"}, {37795, "size"},
};
// "loop" is 1003 here, 1012 on "img", 2020 on "input" and 6005 on "tag63", so it cannot move to
// the global list.
const LitAttribute kHtml_bgsound[] = {
    {1002, "src"}, {1003, "loop"}, {1004, "volume"}, {1005, "balance"},
};
// Also used by "br", "center" and "pre".
const LitAttribute kHtml_blockquote[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {37785, "clear"},
};
// 37771 reads as "text" here and as "color" on "font", "basefont" and "hr": one number, named by
// the tag it stands on.
const LitAttribute kHtml_body[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {2011, "link"}, {2012, "alink"},
    {2013, "vlink"}, {37770, "background"}, {37771, "text"}, {37774, "nowrap"}, {37806, "topmargin"},
    {37807, "rightmargin"}, {37808, "bottommargin"}, {37809, "leftmargin"}, {37814, "bgproperties"},
    {37848, "scroll"}, {38779, "onselect"}, {38801, "onload"}, {38802, "onunload"}, {38808, "onbeforeunload"},
    {38835, "onbeforeprint"}, {38836, "onafterprint"}, {65036, "bgcolor"},
};
// 2001 is "type" on "input" as well.
const LitAttribute kHtml_button[] = {
    {2001, "type"}, {32769, "name"},
};
// Block tags such as this one use 32841 for "align", while "img", "table" and "object" use 32842.
const LitAttribute kHtml_caption[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {32841, "align"}, {37800, "valign"},
};
// Used by "col" and "colgroup".
const LitAttribute kHtml_col[] = {
    {1002, "span"}, {32774, "width"}, {32841, "align"}, {37800, "valign"}, {65036, "bgcolor"},
};
// Used by "dd" and "dt".
const LitAttribute kHtml_dd[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {37774, "nowrap"},
};
// Differs from the list of "dd" only by "align".
const LitAttribute kHtml_div[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {32841, "align"}, {37774, "nowrap"},
};
// "compact" is 1002 here but 1003 on "ol" and "ul".
const LitAttribute kHtml_dl[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {1002, "compact"},
};
const LitAttribute kHtml_embed[] = {
    {32769, "name"}, {32774, "width"}, {32775, "height"}, {32842, "align"}, {35773, "palette"},
    {35774, "pluginspage"}, {35775, "codebase"}, {35775, "src"}, {35777, "units"}, {35778, "type"},
    {35779, "hidden"},
};
// Used by "fieldset" and "legend".
const LitAttribute kHtml_fieldset[] = {
    {32842, "align"},
};
// A tag-specific list can go beside the four common attributes; 37771, 37787 and 37788 are missing
// from the global list and would have no name without these entries.
const LitAttribute kHtml_font[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {37771, "color"}, {37787, "face"},
    {37788, "size"},
};
// "target" is 1007 here, a number that reads "nohref" on "area" and "rel" on "link".
const LitAttribute kHtml_form[] = {
    {1002, "action"}, {1004, "enctype"}, {1005, "method"}, {1007, "target"}, {1012, "accept-charset"},
    {32769, "name"}, {38780, "onsubmit"}, {38781, "onreset"},
};
// Not to be merged with the list of "iframe", although 35769 to 35777 agree: 36770 is
// "bordercolor" here and "vspace" there.
const LitAttribute kHtml_frame[] = {
    {32768, "align"}, {32769, "name"}, {35769, "src"}, {35771, "border"}, {35772, "frameborder"},
    {35773, "framespacing"}, {35774, "marginwidth"}, {35775, "marginheight"}, {35776, "noresize"},
    {35777, "scrolling"}, {36770, "bordercolor"},
};
// The border attributes use small numbers here, 1003 to 1006, where "frame" has them at 35771 to
// 35773 and 36770.
const LitAttribute kHtml_frameset[] = {
    {1001, "rows"}, {1002, "cols"}, {1003, "border"}, {1004, "bordercolor"}, {1005, "frameborder"},
    {1006, "framespacing"}, {32769, "name"}, {38801, "onload"}, {38802, "onunload"}, {38808, "onbeforeunload"},
    {38835, "onbeforeprint"}, {38836, "onafterprint"},
};
// Used by "h1" to "h6" and by "p".
const LitAttribute kHtml_h1[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {32841, "align"}, {37785, "clear"},
};
// 32775 is "size" on this tag and "height" on the others that list it.
const LitAttribute kHtml_hr[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {1002, "noshade"}, {32774, "width"},
    {32775, "size"}, {32841, "align"}, {37771, "color"},
};
const LitAttribute kHtml_iframe[] = {
    {32769, "name"}, {32774, "width"}, {32775, "height"}, {32842, "align"}, {35769, "src"}, {35771, "border"},
    {35772, "frameborder"}, {35773, "framespacing"}, {35774, "marginwidth"}, {35775, "marginheight"},
    {35776, "noresize"}, {35777, "scrolling"}, {36770, "vspace"}, {36771, "hspace"},
};
// "vspace" and "hspace" are 1006 and 1007 here, but 2014 and 2015 on "input", which can show an
// image too.
const LitAttribute kHtml_img[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {1003, "alt"}, {1004, "src"},
    {1005, "border"}, {1006, "vspace"}, {1007, "hspace"}, {1008, "lowsrc"}, {1009, "vrml"}, {1010, "dynsrc"},
    {1012, "loop"}, {1014, "start"}, {2003, "ismap"}, {2009, "usemap"}, {32769, "name"}, {32774, "width"},
    {32775, "height"}, {32842, "align"}, {38797, "onabort"}, {38798, "onerror"}, {38801, "onload"},
};
// Takes numbers from 2001 up that other tags use differently: 2003 is "size" here, "ismap" on
// "img" and "colspan" on "td".
const LitAttribute kHtml_input[] = {
    {2001, "type"}, {2003, "size"}, {2004, "maxlength"}, {2006, "readonly"}, {2008, "indeterminate"},
    {2010, "checked"}, {2011, "alt"}, {2012, "src"}, {2013, "border"}, {2014, "vspace"}, {2015, "hspace"},
    {2016, "lowsrc"}, {2017, "vrml"}, {2018, "dynsrc"}, {2020, "loop"}, {2021, "start"}, {32769, "name"},
    {32774, "width"}, {32775, "height"}, {32842, "align"}, {37870, "value"}, {38779, "onselect"},
    {38797, "onabort"}, {38798, "onerror"}, {38799, "onchange"}, {38801, "onload"},
};
// "for" is 1001 here and 1005 on "script".
const LitAttribute kHtml_label[] = {
    {1001, "for"},
};
// 37786 is "type" here as on "ol" and "ul", while "value" is 1002 on this tag and 1003 on
// "option".
const LitAttribute kHtml_li[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {1002, "value"}, {37786, "type"},
};
const LitAttribute kHtml_link[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {1006, "href"}, {1007, "rel"},
    {1008, "rev"}, {1009, "type"}, {1017, "media"}, {1018, "target"}, {38798, "onerror"}, {38801, "onload"},
};
const LitAttribute kHtml_map[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {32769, "name"},
};
// The tag itself is named after its number, 63, which is also its position in kHtmlTags.
const LitAttribute kHtml_tag63[] = {
    {6001, "scrolldelay"}, {6002, "direction"}, {6003, "behavior"}, {6004, "scrollamount"}, {6005, "loop"},
    {6006, "vspace"}, {6007, "hspace"}, {6008, "truespeed"}, {32774, "width"}, {32775, "height"},
    {38789, "onbounce"}, {38795, "onfinish"}, {38796, "onstart"}, {65036, "bgcolor"},
};
// "content" is 1003 here; in the OPF set the same name has the number 21, so the two sets cannot
// be mixed.
const LitAttribute kHtml_meta[] = {
    {1002, "http-equiv"}, {1003, "content"}, {1004, "url"}, {1014, "charset"}, {32769, "name"},
};
const LitAttribute kHtml_nextid[] = {
    {1013, "n"},
};
const LitAttribute kHtml_object[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {32768, "border"}, {32768, "usemap"},
    {32769, "name"}, {32774, "width"}, {32775, "height"}, {32842, "align"}, {35771, "classid"}, {35772, "data"},
    {35775, "codebase"}, {35776, "codetype"}, {35777, "code"}, {35778, "type"}, {35781, "vspace"},
    {35782, "hspace"}, {38798, "onerror"},
};
// Has the entries of "ul" and adds "start".
const LitAttribute kHtml_ol[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {1003, "compact"}, {1004, "start"},
    {37786, "type"},
};
const LitAttribute kHtml_option[] = {
    {1002, "selected"}, {1003, "value"},
};
const LitAttribute kHtml_param[] = {
    {32768, "name"}, {32768, "value"}, {32768, "type"},
};
const LitAttribute kHtml_script[] = {
    {1002, "src"}, {1005, "for"}, {1006, "event"}, {1008, "defer"}, {1010, "type"}, {38798, "onerror"},
};
// "align" is 32768 on this tag and on "frame", unlike the 32841 and 32842 used elsewhere.
const LitAttribute kHtml_select[] = {
    {1003, "size"}, {1004, "multiple"}, {32768, "align"}, {32769, "name"}, {38799, "onchange"},
};
const LitAttribute kHtml_style[] = {
    {1003, "type"}, {1007, "media"}, {32838, "title"}, {38798, "onerror"}, {38801, "onload"},
};
// 1002 is "cols" here and "span" on "col"; "width" and "height" keep the numbers they have on
// "img".
const LitAttribute kHtml_table[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {1002, "cols"}, {1003, "border"},
    {1004, "rules"}, {1005, "frame"}, {1006, "cellspacing"}, {1007, "cellpadding"}, {1018, "datapagesize"},
    {32774, "width"}, {32775, "height"}, {32842, "align"}, {37770, "background"}, {37797, "bordercolor"},
    {37798, "bordercolorlight"}, {37799, "bordercolordark"}, {65036, "bgcolor"},
};
// Used by "tbody", "tfoot" and "thead".
const LitAttribute kHtml_tbody[] = {
    {32841, "align"}, {37800, "valign"}, {65036, "bgcolor"},
};
const LitAttribute kHtml_tc[] = {
    {32841, "align"}, {37800, "valign"},
};
// Used by "td" and "th".
const LitAttribute kHtml_td[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {2002, "rowspan"}, {2003, "colspan"},
    {32774, "width"}, {32775, "height"}, {32841, "align"}, {37770, "background"}, {37774, "nowrap"},
    {37797, "bordercolor"}, {37798, "bordercolorlight"}, {37799, "bordercolordark"}, {37800, "valign"},
    {65036, "bgcolor"},
};
// "rows" and "cols" are 7002 and 7003 here but 1001 and 1002 on "frameset".
const LitAttribute kHtml_textarea[] = {
    {7002, "rows"}, {7003, "cols"}, {7004, "wrap"}, {7005, "readonly"}, {32769, "name"}, {38779, "onselect"},
    {38799, "onchange"},
};
// Has the colour and alignment entries of "td" without its spans, width, background and "nowrap".
const LitAttribute kHtml_tr[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {32775, "height"}, {32841, "align"},
    {37797, "bordercolor"}, {37798, "bordercolorlight"}, {37799, "bordercolordark"}, {37800, "valign"},
    {65036, "bgcolor"},
};
const LitAttribute kHtml_ul[] = {
    {32838, "title"}, {32843, "style"}, {33770, "class"}, {33771, "id"}, {1003, "compact"}, {37786, "type"},
};

// The position is the tag number: "a" is 3, "tag61" stands at 61 and "wbr" at 107. Rows with a
// null name keep unused numbers occupied, so dropping or inserting a row would rename each tag
// after it. Code that looks up a name must expect null, and must check that the number is below
// 109. An empty list sends the attribute lookup straight to the global list.
const LitTag kHtmlTags[109] = {
    {nullptr, {}},
    {nullptr, {}},
    {nullptr, {}},
    {"a", kHtml_a},
    {"acronym", {}},
    {"address", kHtml_address},
    {"applet", kHtml_applet},
    {"area", kHtml_area},
    {"b", kHtml_b},
    {"base", kHtml_base},
    {"basefont", kHtml_basefont},
    {"bdo", {}},
    {"bgsound", kHtml_bgsound},
    {"big", kHtml_b},
    {"blink", {}},
    {"blockquote", kHtml_blockquote},
    {"body", kHtml_body},
    {"br", kHtml_blockquote},
    {"button", kHtml_button},
    {"caption", kHtml_caption},
    {"center", kHtml_blockquote},
    {"cite", kHtml_b},
    {"code", kHtml_b},
    {"col", kHtml_col},
    {"colgroup", kHtml_col},
    {nullptr, {}},
    {nullptr, {}},
    {"dd", kHtml_dd},
    {"del", {}},
    {"dfn", kHtml_b},
    {"dir", {}},
    {"div", kHtml_div},
    {"dl", kHtml_dl},
    {"dt", kHtml_dd},
    {"em", kHtml_b},
    {"embed", kHtml_embed},
    {"fieldset", kHtml_fieldset},
    {"font", kHtml_font},
    {"form", kHtml_form},
    {"frame", kHtml_frame},
    {"frameset", kHtml_frameset},
    {nullptr, {}},
    {"h1", kHtml_h1},
    {"h2", kHtml_h1},
    {"h3", kHtml_h1},
    {"h4", kHtml_h1},
    {"h5", kHtml_h1},
    {"h6", kHtml_h1},
    {"head", {}},
    {"hr", kHtml_hr},
    {"html", {}},
    {"i", kHtml_b},
    {"iframe", kHtml_iframe},
    {"img", kHtml_img},
    {"input", kHtml_input},
    {"ins", {}},
    {"kbd", kHtml_b},
    {"label", kHtml_label},
    {"legend", kHtml_fieldset},
    {"li", kHtml_li},
    {"link", kHtml_link},
    {"tag61", kHtml_address},
    {"map", kHtml_map},
    {"tag63", kHtml_tag63},
    {"tag64", {}},
    {"meta", kHtml_meta},
    {"nextid", kHtml_nextid},
    {"nobr", {}},
    {"noembed", {}},
    {"noframes", {}},
    {"noscript", {}},
    {"object", kHtml_object},
    {"ol", kHtml_ol},
    {"option", kHtml_option},
    {"p", kHtml_h1},
    {"param", kHtml_param},
    {"plaintext", kHtml_address},
    {"pre", kHtml_blockquote},
    {"q", kHtml_b},
    {"rp", {}},
    {"rt", {}},
    {"ruby", {}},
    {"s", kHtml_b},
    {"samp", kHtml_b},
    {"script", kHtml_script},
    {"select", kHtml_select},
    {"small", kHtml_b},
    {"span", kHtml_b},
    {"strike", kHtml_b},
    {"strong", kHtml_b},
    {"style", kHtml_style},
    {"sub", kHtml_b},
    {"sup", kHtml_b},
    {"table", kHtml_table},
    {"tbody", kHtml_tbody},
    {"tc", kHtml_tc},
    {"td", kHtml_td},
    {"textarea", kHtml_textarea},
    {"tfoot", kHtml_tbody},
    {"th", kHtml_td},
    {"thead", kHtml_tbody},
    {"title", {}},
    {"tr", kHtml_tr},
    {"tt", kHtml_b},
    {"u", kHtml_b},
    {"ul", kHtml_ul},
    {"var", kHtml_b},
    {"wbr", {}},
    {nullptr, {}},
};
// Numbered by position like the HTML tags: "package" is 1, "manifest" 16 and "reference" 41. The
// twelve null rows after "dc:Creator" hold 4 to 15 and must stay, or "manifest" and what follows
// would move.
const LitTag kOpfTags[43] = {
    {nullptr, {}},
    {"package", {}},
    {"dc:Title", {}},
    {"dc:Creator", {}},
    {nullptr, {}},
    {nullptr, {}},
    {nullptr, {}},
    {nullptr, {}},
    {nullptr, {}},
    {nullptr, {}},
    {nullptr, {}},
    {nullptr, {}},
    {nullptr, {}},
    {nullptr, {}},
    {nullptr, {}},
    {nullptr, {}},
    {"manifest", {}},
    {"item", {}},
    {"spine", {}},
    {"itemref", {}},
    {"metadata", {}},
    {"dc-metadata", {}},
    {"dc:Subject", {}},
    {"dc:Description", {}},
    {"dc:Publisher", {}},
    {"dc:Contributor", {}},
    {"dc:Date", {}},
    {"dc:Type", {}},
    {"dc:Format", {}},
    {"dc:Identifier", {}},
    {"dc:Source", {}},
    {"dc:Language", {}},
    {"dc:Relation", {}},
    {"dc:Coverage", {}},
    {"dc:Rights", {}},
    {"x-metadata", {}},
    {"meta", {}},
    {"tours", {}},
    {"tour", {}},
    {"site", {}},
    {"guide", {}},
    {"reference", {}},
    {nullptr, {}},
};

}  // namespace

// The static is built once, on the first call, and later calls return the same object, so callers
// can keep the reference.
const LitMarkupTables& LitHtmlTables() {
    static const LitMarkupTables tables{kHtmlTags, kHtmlGlobal};
    return tables;
}

// Works like LitHtmlTables; the caller must choose the set that fits the stream, since tag 3 is
// "dc:Creator" here and "a" there.
const LitMarkupTables& LitOpfTables() {
    static const LitMarkupTables tables{kOpfTags, kOpfGlobal};
    return tables;
}
