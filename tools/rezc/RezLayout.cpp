/*
 * Turns the tokens of one layout into the big-endian byte stream of a 'PPob' resource, in two
 * passes. CompileLayout runs a LayoutParser, which walks the tokens by recursive descent and fills
 * a tree of Object values, checking ranges as it reads. Once the whole tree has parsed,
 * WriteObject flattens it, parent before children. The parser moves the caller's own token
 * position, and keeps a fault as a line and a message that CompileLayout hands back. The writer
 * checks nothing, so a limit on a value has to be enforced in the parser.
 */
#include "RezLayout.h"

#include "toolbox/TextEncoding.h"

#include <map>
#include <optional>

namespace fv::rezc {

namespace {

using Bytes = std::vector<uint8_t>;

// ParseObject and WriteObject recurse once per level, so this also bounds the stack. The root is
// depth 0, which makes depth 31 the deepest accepted.
constexpr int kMaxDepth = 32;

// Window attributes of the class library's windows.
constexpr uint32_t kAttrTargetable = 0x10000000;
constexpr uint32_t kAttrEnabled = 0x08000000;
// Words that take no value; each one is or-ed into the attributes, so a text can add bits but not
// clear the two set by default. A lone closeBox gives 0x18000000 | 0x00800000 = 0x18800000.
const std::map<std::string, uint32_t> kWindowFlags = {
    {"closeBox", 0x00800000},
    {"resizable", 0x00400000},
    {"collapse", 0x00200000},
    {"hideOnSuspend", 0x00100000},
    {"zoomBox", 0x00040000},
};

// Written unchanged as 16 bits; a window that names no class keeps the 6 of Object::windowClass,
// which is "document" here.
const std::map<std::string, int16_t> kWindowClasses = {
    {"alert", 1},    {"movableAlert", 2}, {"modal", 3},   {"movableModal", 4},
    {"floating", 5}, {"document", 6},     {"utility", 8}, {"plain", 13},
};

// The negative values go out in two's complement: right is FF FF, left is FF FE.
const std::map<std::string, int16_t> kJustifications = {
    {"default", 0}, {"center", 1}, {"right", -1}, {"left", -2}};

// Decides which properties ParseProperty accepts and which fields WriteObject emits. It is
// separate from the class id, so two keywords can share a kind: view and tabGroup differ in their
// id alone.
enum class Kind {
    Window,
    Dialog,
    View,
    Caption,
    StaticText,
    PushButton,
    CheckBox,
    ProgressBar,
    EditText,
    PopupButton,
    LittleArrows,
    RadioButton,
    RadioGroup,
    MultiPanelView,
    // The window framework's own controls.
    TabsControl,
    FlatButton,
    PictButton,
    SimpleList,
    IconControl
};

// The id is a multi-character constant and relies on the compiler packing the first character
// highest: 'wind' is 0x77696E64, which Append writes as the letters w, i, n, d in that order.
struct ClassInfo {
    Kind kind;
    uint32_t classID;
};

// ParseObject looks a word up here before it tries it as a property, so a property must not share
// its name with a class: it would be read as the start of a child pane. A new class needs an entry
// here, and a new kind also needs its place in the Is...Kind tests and the writers.
const std::map<std::string, ClassInfo> kClasses = {
    {"window", {Kind::Window, 'wind'}},
    {"dialog", {Kind::Dialog, 'dlog'}},
    {"view", {Kind::View, 'view'}},
    {"tabGroup", {Kind::View, 'tbgv'}},
    {"caption", {Kind::Caption, 'capt'}},
    {"staticText", {Kind::StaticText, 'stxt'}},
    {"pushButton", {Kind::PushButton, 'push'}},
    {"checkBox", {Kind::CheckBox, 'cbox'}},
    {"progressBar", {Kind::ProgressBar, 'pbar'}},
    {"editText", {Kind::EditText, 'etxt'}},
    {"popupButton", {Kind::PopupButton, 'popb'}},
    {"littleArrows", {Kind::LittleArrows, 'larr'}},
    {"radioButton", {Kind::RadioButton, 'rdbt'}},
    {"radioGroup", {Kind::RadioGroup, 'rgpv'}},
    {"multiPanelView", {Kind::MultiPanelView, 'mpvw'}},
    {"tabsControl", {Kind::TabsControl, 'fvTb'}},
    {"flatButton", {Kind::FlatButton, 'fBut'}},
    {"pictButton", {Kind::PictButton, 'pBut'}},
    {"simpleList", {Kind::SimpleList, 'kLst'}},
    {"iconControl", {Kind::IconControl, 'FVic'}},
};

// At most this many items in a pop-up and panels in a multi-panel view.
constexpr size_t kMaxItems = 0x7FFF;
constexpr size_t kMaxPanels = 256;

// Everything an object can say; each class writes the fields it reads.
struct Object {
    Kind kind = Kind::View;
    uint32_t classID = 0;
    // Line of the class keyword, kept for faults that show up after the object has been read, such
    // as a wrong root or too many panes.
    int line = 0;
    // 0 means that no id was given; Parse replaces it for the root, while inner panes are written
    // with the 0.
    int64_t paneID = 0;
    // Numbers are held in 64 bits so that Number can fill any of them through one signature; they
    // shrink to their width in the stream when Append writes them.
    int64_t left = 0, top = 0, width = 0, height = 0;
    bool visible = true;
    bool enabled = true;
    int64_t userCon = 0;
    int16_t windowClass = 6;
    uint32_t attributes = kAttrTargetable | kAttrEnabled;
    int64_t windowKind = 0;
    std::string title;
    std::string text;
    int64_t defaultID = 0, cancelID = 0;
    // Optional so that an explicit 0 differs from no message at all: a control without one falls
    // back to its pane id, a multi-panel view to 0.
    std::optional<int64_t> message;
    // ParseObject raises the maximum to 1 for check boxes and radio buttons, which have no "max"
    // property.
    int64_t value = 0, minimum = 0, maximum = 0;
    bool isDefault = false;
    bool indeterminate = false;
    int16_t justification = 0;
    int64_t maxChars = 255;
    // Fields a class of the framework reads after its base class's (big-endian, 16 bits each).
    std::vector<int64_t> extraShorts;
    std::vector<std::string> items; // pop-up items, menu metacharacters kept
    std::vector<int64_t> panels;    // layout ids of a multi-panel view's panels
    int64_t currentRadio = 0;
    // The framework's controls: icons and pictures by number, tab lists and colours.
    int64_t icon = 0, rolloverIcon = 0, altRolloverIcon = 0, iconSize = 0;
    // 0x0100 for toggle, 0x0200 for sticky; they replace each other, so the last one written
    // counts.
    int64_t behavior = 0;
    int64_t picture = 0, mask = 0;
    int64_t tabList = 0, tabKind = 128, panelFlags = 0, titleMargin = 0;
    // One row each for tabColor, otherColor and panelColor, in that order, which is also the order
    // in the stream.
    int64_t colors[3][3] = {
        {0xFFFF, 0xFFFF, 0xFFFF}, {0xDDDD, 0xDDDD, 0xDDDD}, {0xFFFF, 0xFFFF, 0xFFFF}};
    int64_t rowHeight = 18;
    // Held by value, so the root owns the whole tree and nothing has to be freed by hand.
    std::vector<Object> children;
};

// Writes the low `width` bytes of the value, highest first. The cast to unsigned makes negative
// numbers come out in two's complement: -2 in two bytes is FF FE. Higher bits are dropped
// silently, so the value must already have been range-checked.
void Append(Bytes& out, int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i)
        out.push_back(uint8_t(uint64_t(value) >> (8 * i)));
}

// Writes a Pascal string: a length byte, then the characters, so "OK" becomes 02 4F 4B. A length
// over 255 would wrap in that byte; Text() refuses such strings beforehand.
void AppendPString(Bytes& out, const std::string& mac) {
    out.push_back(uint8_t(mac.size()));
    out.insert(out.end(), mac.begin(), mac.end());
}

bool IsWindowKind(Kind kind) {
    return kind == Kind::Window || kind == Kind::Dialog;
}
// The kinds that share the block of message, value, minimum, maximum and title in WriteObject. The
// framework's controls stay out because WriteFrameworkControl writes a head of its own for them; a
// kind in both tests would get two.
bool IsControlKind(Kind kind) {
    return kind == Kind::StaticText || kind == Kind::PushButton || kind == Kind::CheckBox ||
           kind == Kind::ProgressBar || kind == Kind::EditText || kind == Kind::PopupButton ||
           kind == Kind::LittleArrows || kind == Kind::RadioButton;
}
// Panes that hold panes written inside them.
bool HoldsPanes(Kind kind) {
    return kind == Kind::View || kind == Kind::RadioGroup || kind == Kind::TabsControl ||
           IsWindowKind(kind);
}

bool IsFrameworkControl(Kind kind) {
    return kind == Kind::TabsControl || kind == Kind::FlatButton || kind == Kind::PictButton ||
           kind == Kind::SimpleList || kind == Kind::IconControl;
}

// The data the framework's controls read after the pane description.
void WriteFrameworkControl(const Object& o, Bytes& data) {
    // Lets WriteObject call this for every object without testing the kind first.
    if (!IsFrameworkControl(o.kind))
        return;
    const int64_t message = o.message.value_or(o.paneID);
    if (o.kind == Kind::SimpleList) {
        // The table: message (none: the list has its own), no rows, one column, the row
        // height and the frame's width; then the list's row height and text traits.
        Append(data, 0, 4);
        Append(data, 0, 2);
        Append(data, 1, 2);
        Append(data, o.rowHeight, 2);
        // A list without a frame, or with a zero width, still gets a column one pixel wide.
        Append(data, std::max<int64_t>(o.width, 1), 2);
        Append(data, o.rowHeight, 2);
        Append(data, 0, 2);
        return;
    }
    // Four 32-bit numbers, the same shape as the head WriteObject gives the other controls. The
    // tab list number takes the second place, where those have their value, and a flat button has
    // 1 in the fourth, where they have their maximum.
    Append(data, message, 4);
    Append(data, o.kind == Kind::TabsControl ? o.tabList : 0, 4);
    Append(data, 0, 4);
    Append(data, o.kind == Kind::FlatButton ? 1 : 0, 4);
    switch (o.kind) {
    case Kind::TabsControl:
        Append(data, o.tabKind, 2);
        Append(data, 0, 2);
        // No property sets the title of a tabs control, so this comes out as a single zero length
        // byte and the whole tail is 31 bytes long.
        AppendPString(data, o.title);
        Append(data, o.panelFlags, 4);
        for (const auto& c : o.colors)
            for (int64_t channel : c)
                Append(data, channel, 2);
        Append(data, o.titleMargin, 4);
        break;
    case Kind::FlatButton:
        Append(data, o.behavior, 2);
        Append(data, 0, 2);
        Append(data, o.icon, 2);
        Append(data, o.rolloverIcon, 2);
        Append(data, o.iconSize, 2);
        Append(data, o.altRolloverIcon, 2);
        break;
    case Kind::PictButton:
        Append(data, o.picture, 2);
        Append(data, o.mask, 2);
        Append(data, 0, 2);
        AppendPString(data, o.title);
        break;
    // Reached by IconControl alone: the test at the top keeps other kinds out and the simple list
    // has already returned.
    default: // the icon pane
        Append(data, o.icon, 2);
        break;
    }
}

// Appends one object and, recursively, its children: class id, length of the data, the data,
// number of children, then each child in the same form. The data is gathered in its own buffer
// because its length comes before it. A bare view has 22 bytes of data and takes 4 + 4 + 22 + 2 =
// 32 in all. The order of the fields is the format itself, so moving an Append shifts everything
// the reader takes after it.
void WriteObject(const Object& o, Bytes& out) {
    Bytes data;
    Append(data, o.paneID, 4);
    Append(data, o.width, 2);
    Append(data, o.height, 2);
    data.push_back(o.visible ? 1 : 0);
    data.push_back(o.enabled ? 1 : 0);
    Append(data, o.left, 4);
    Append(data, o.top, 4);
    Append(data, o.userCon, 4);
    if (IsWindowKind(o.kind)) {
        Append(data, o.windowClass, 2);
        Append(data, o.attributes, 4);
        Append(data, o.windowKind, 2);
        AppendPString(data, o.title);
        // A dialog is a window with two more fields, so these must follow the complete window
        // block.
        if (o.kind == Kind::Dialog) {
            Append(data, o.defaultID, 4);
            Append(data, o.cancelID, 4);
        }
    }
    if (o.kind == Kind::Caption) {
        AppendPString(data, o.text);
        Append(data, o.justification, 2);
    }
    if (IsControlKind(o.kind)) {
        Append(data, o.message.value_or(o.paneID), 4);
        Append(data, o.value, 4);
        Append(data, o.minimum, 4);
        Append(data, o.maximum, 4);
        // Static and edit text keep their string in `text`, the others in `title`. A kind with no
        // title property, such as a progress bar, still writes the zero length byte, since the
        // block has the same shape for all of them.
        const bool textIsTitle = o.kind == Kind::StaticText || o.kind == Kind::EditText;
        AppendPString(data, textIsTitle ? o.text : o.title);
        if (o.kind == Kind::PushButton)
            data.push_back(o.isDefault ? 1 : 0);
        if (o.kind == Kind::ProgressBar)
            data.push_back(o.indeterminate ? 1 : 0);
        if (o.kind == Kind::StaticText)
            Append(data, o.justification, 2);
        if (o.kind == Kind::EditText)
            Append(data, o.maxChars, 2);
        if (o.kind == Kind::PopupButton) {
            // The count precedes the items and fits a signed 16-bit field because the parser stops
            // at kMaxItems.
            Append(data, int64_t(o.items.size()), 2);
            for (const std::string& item : o.items)
                AppendPString(data, item);
        }
    }
    if (o.kind == Kind::RadioGroup)
        Append(data, o.currentRadio, 4);
    if (o.kind == Kind::MultiPanelView) {
        // Unlike a control, a multi-panel view does not fall back to its pane id here.
        Append(data, o.message.value_or(0), 4);
        Append(data, int64_t(o.panels.size()), 2);
        for (int64_t panel : o.panels)
            Append(data, panel, 2);
    }
    // Must come after the blocks above, which hold the fields of the base class.
    for (int64_t value : o.extraShorts)
        Append(data, value, 2);
    WriteFrameworkControl(o, data);
    Append(out, o.classID, 4);
    // Counts the data alone: not the id, not this length, and not the children that follow.
    Append(out, int64_t(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    Append(out, int64_t(o.children.size()), 2);
    // Children go out in the order of the text.
    for (const Object& child : o.children)
        WriteObject(child, out);
}

// Recursive-descent parser over a token list that must finish with an End token: Peek indexes
// without a bounds check, and Take refuses to step past End. The methods answer false after a
// fault and callers return at once, so the rest of the object is left unread.
class LayoutParser {
public:
    LayoutParser(const std::vector<Token>& tokens, size_t& pos) : tokens_(tokens), pos_(pos) {}

    bool Parse(int16_t resourceID, Bytes& data) {
        Object root;
        if (!ParseObject(root, 0))
            return false;
        // A view at the root is a layout made inside another view (a panel or a section).
        if (!IsWindowKind(root.kind) && root.kind != Kind::View)
            return Fail(root.line, "a layout starts with a window, a dialog or a view");
        // Done after parsing, since the text may give an id of its own; writing 0 explicitly has
        // the same effect as leaving it out.
        if (root.paneID == 0)
            root.paneID = resourceID;
        if (!IsPunct(Peek(), '}'))
            return Fail(Peek().line, "a layout holds one window");
        // The first and only write to `data`, so a faulty layout leaves the buffer as it was.
        WriteObject(root, data);
        return true;
    }

    int line() const { return line_; }
    const std::string& error() const { return error_; }

private:
    const Token& Peek() const { return tokens_[pos_]; }
    // The reference points into the token list, which the parser does not change, so it stays good
    // after further calls. Text and ParseObject depend on that when they report the line of an
    // earlier token.
    const Token& Take() {
        const Token& t = tokens_[pos_];
        if (t.kind != TokenKind::End)
            ++pos_;
        return t;
    }
    static bool IsPunct(const Token& t, char c) {
        return t.kind == TokenKind::Punct && t.text[0] == c;
    }

    // Answers false so that a caller can write `return Fail(...)`. A later call would overwrite
    // the earlier fault, which is why ParseProperty looks at error_ before it reports a fault of
    // its own.
    bool Fail(int line, const std::string& message) {
        line_ = line;
        error_ = message;
        return false;
    }

    // Takes one number within low and high, both included. `out` changes on success alone. The
    // bounds passed in are what keeps Append from cutting a value off: 40000 for a 16-bit
    // coordinate is refused here.
    bool Number(int64_t low, int64_t high, int64_t& out) {
        const Token& t = Take();
        if (t.kind != TokenKind::Number)
            return Fail(t.line, "expected a number");
        if (t.number < low || t.number > high)
            return Fail(t.line, std::to_string(t.number) + " is out of range");
        out = t.number;
        return true;
    }

    // A pane id or message: a number or a four-character type code.
    bool Identifier(int64_t& out) {
        const Token& t = Peek();
        if (t.kind == TokenKind::TypeCode) {
            Take();
            // Packs the characters with the first one highest, as the class ids are: 'pPrg'
            // becomes 0x70507267. The lexer admits ASCII only, so the top bit is clear and the
            // result is positive.
            uint32_t code = 0;
            for (char c : t.text)
                code = (code << 8) | uint8_t(c);
            out = int32_t(code);
            return true;
        }
        return Number(INT32_MIN, INT32_MAX, out);
    }

    // Reads one or more adjacent strings as a single text, so a long one can be split: "Pro"
    // "gress" gives "Progress". The limit of 255 is checked after the conversion and therefore
    // counts Mac Roman bytes; an accented e that takes two bytes in UTF-8 counts once.
    bool Text(std::string& mac) {
        const Token& t = Take();
        if (t.kind != TokenKind::String)
            return Fail(t.line, "expected a string");
        std::string utf8 = t.text;
        while (Peek().kind == TokenKind::String)
            utf8 += Take().text;
        const auto converted = fv::text::Utf8ToMac(utf8, smRoman);
        if (!converted)
            return Fail(t.line, "text cannot be written in Mac Roman: \"" + utf8 + "\"");
        if (converted->size() > 255)
            return Fail(t.line, "a text holds at most 255 characters");
        mac = *converted;
        return true;
    }

    bool Choice(const std::map<std::string, int16_t>& choices, int16_t& out) {
        const Token& t = Take();
        // A number or a string is treated like an unknown word, so one message serves both cases.
        auto it = t.kind == TokenKind::Identifier ? choices.find(t.text) : choices.end();
        if (it == choices.end())
            return Fail(t.line, "unknown value '" + t.text + "'");
        out = it->second;
        return true;
    }

    // Reads a class keyword, an optional id and a braced body, and calls itself for each pane
    // inside. The class defaults are set before the body is read, so that properties can override
    // them.
    bool ParseObject(Object& o, int depth) {
        const Token& keyword = Take();
        o.line = keyword.line;
        auto cls =
            keyword.kind == TokenKind::Identifier ? kClasses.find(keyword.text) : kClasses.end();
        if (cls == kClasses.end())
            return Fail(keyword.line, "expected a pane class such as pushButton");
        if (depth >= kMaxDepth)
            return Fail(keyword.line, "panes nest at most 32 deep");
        o.kind = cls->second.kind;
        o.classID = cls->second.classID;
        if (o.kind == Kind::CheckBox || o.kind == Kind::RadioButton)
            o.maximum = 1;
        if (depth > 0 && IsWindowKind(o.kind))
            return Fail(keyword.line, "a window cannot sit inside another pane");
        // Whatever stands between the keyword and the brace must be an id, so `view {` leaves the
        // id 0 and `view 5 {` sets it to 5.
        if (!IsPunct(Peek(), '{') && !Identifier(o.paneID))
            return false;
        if (!IsPunct(Take(), '{'))
            return Fail(keyword.line, "expected '{' after the pane");
        // A missing closing brace cannot loop for ever: the End token is neither '}' nor an
        // identifier and fails in the first test below.
        while (!IsPunct(Peek(), '}')) {
            const Token& t = Peek();
            if (t.kind != TokenKind::Identifier)
                return Fail(t.line, "expected a property or a pane");
            if (kClasses.contains(t.text)) {
                if (!HoldsPanes(o.kind))
                    return Fail(
                        t.line,
                        "only windows and views hold panes (and radio groups their buttons)");
                Object child;
                if (!ParseObject(child, depth + 1))
                    return false;
                o.children.push_back(std::move(child));
                continue;
            }
            // The name is consumed before the call, so ParseProperty starts at the value, if the
            // property has one.
            Take();
            if (!ParseProperty(o, t))
                return false;
        }
        Take();
        // The number of children is written as 16 bits, and a larger one would be cut off.
        if (o.children.size() > 0x7FFF)
            return Fail(o.line, "too many panes");
        return true;
    }

    // Matches the name against the properties of this kind, one test after another; a name that
    // belongs to another kind falls through to the error at the end. Repeating a property with a
    // single value overwrites the earlier one, while item, panel and shorts add to their lists.
    bool ParseProperty(Object& o, const Token& name) {
        const std::string& p = name.text;
        const bool window = IsWindowKind(o.kind);
        const bool control = IsControlKind(o.kind) || IsFrameworkControl(o.kind);
        // The && chain reads left, top, width and height in that order and stops at the first
        // faulty one. Windows use "size" and "at" instead.
        if (p == "frame" && !window)
            return Number(-32768, 32767, o.left) && Number(-32768, 32767, o.top) &&
                   Number(0, 32767, o.width) && Number(0, 32767, o.height);
        if (p == "hidden") {
            o.visible = false;
            return true;
        }
        if (p == "disabled") {
            o.enabled = false;
            return true;
        }
        if (p == "userCon")
            return Number(INT32_MIN, INT32_MAX, o.userCon);
        // A class of the framework built on this pane's class: its class id, and the 16-bit
        // fields it reads after the base class's.
        if (p == "classID") {
            // Replaces the id in the stream and leaves the kind alone, so the object keeps the
            // properties and fields of the class it was written as.
            int64_t id = 0;
            if (!Identifier(id))
                return false;
            o.classID = uint32_t(id);
            return true;
        }
        if (p == "shorts") {
            if (Peek().kind != TokenKind::Number)
                return Fail(name.line, "expected at least one number after 'shorts'");
            // Takes numbers until something else follows: `shorts 1 -2` ends up as 00 01 FF FE.
            while (Peek().kind == TokenKind::Number) {
                int64_t value = 0;
                if (!Number(-32768, 32767, value))
                    return false;
                o.extraShorts.push_back(value);
            }
            return true;
        }
        if (window) {
            if (p == "size")
                return Number(1, 32767, o.width) && Number(1, 32767, o.height);
            if (p == "at")
                return Number(-32768, 32767, o.left) && Number(-32768, 32767, o.top);
            if (p == "class")
                return Choice(kWindowClasses, o.windowClass);
            if (p == "kind")
                return Number(-32768, 32767, o.windowKind);
            if (p == "title")
                return Text(o.title);
            if (auto flag = kWindowFlags.find(p); flag != kWindowFlags.end()) {
                o.attributes |= flag->second;
                return true;
            }
            // For a dialog "default" takes the id of a button; for a push button, further down, it
            // is a bare flag.
            if (o.kind == Kind::Dialog && p == "default")
                return Identifier(o.defaultID);
            if (o.kind == Kind::Dialog && p == "cancel")
                return Identifier(o.cancelID);
        }
        if ((o.kind == Kind::Caption || o.kind == Kind::StaticText || o.kind == Kind::EditText) &&
            p == "text")
            return Text(o.text);
        if ((o.kind == Kind::Caption || o.kind == Kind::StaticText) && p == "just")
            return Choice(kJustifications, o.justification);
        if ((o.kind == Kind::PushButton || o.kind == Kind::CheckBox ||
             o.kind == Kind::RadioButton) &&
            p == "title")
            return Text(o.title);
        if ((control || o.kind == Kind::MultiPanelView) && p == "message") {
            int64_t message = 0;
            if (!Identifier(message))
                return false;
            // Storing through the optional marks the message as given, even when it is 0.
            o.message = message;
            return true;
        }
        const bool ranged = o.kind == Kind::ProgressBar || o.kind == Kind::LittleArrows;
        if ((ranged || o.kind == Kind::CheckBox || o.kind == Kind::RadioButton ||
             o.kind == Kind::PopupButton) &&
            p == "value")
            return Number(INT32_MIN, INT32_MAX, o.value);
        if (ranged && p == "min")
            return Number(INT32_MIN, INT32_MAX, o.minimum);
        if (ranged && p == "max")
            return Number(INT32_MIN, INT32_MAX, o.maximum);
        if (o.kind == Kind::PopupButton && p == "item") {
            if (o.items.size() >= kMaxItems)
                return Fail(name.line, "too many items");
            // The string is read straight into the new last element. Should Text fail, the empty
            // item does no harm, because the whole layout is dropped.
            o.items.emplace_back();
            return Text(o.items.back());
        }
        if (o.kind == Kind::RadioGroup && p == "current")
            return Identifier(o.currentRadio);
        if (o.kind == Kind::MultiPanelView && p == "panel") {
            if (o.panels.size() >= kMaxPanels)
                return Fail(name.line, "too many panels");
            o.panels.emplace_back();
            return Number(-32768, 32767, o.panels.back());
        }
        if (o.kind == Kind::ProgressBar && p == "indeterminate") {
            o.indeterminate = true;
            return true;
        }
        if (o.kind == Kind::PushButton && p == "default") {
            o.isDefault = true;
            return true;
        }
        if (o.kind == Kind::EditText && p == "maxChars")
            return Number(1, 255, o.maxChars);
        // True means that the name was recognized, not that its value was good; error_ tells the
        // two apart.
        if (IsFrameworkControl(o.kind) && ParseFrameworkProperty(o, p))
            return !error_.empty() ? false : true;
        // Reached with error_ set when an early channel of a colour is faulty, since that case
        // answers false. Without this test the real message would be replaced by the one below.
        if (!error_.empty())
            return false;
        return Fail(name.line, "'" + p + "' is not a property of this pane");
    }

    // The framework controls' properties: true when `p` is one (error_ is set when its value
    // is faulty).
    bool ParseFrameworkProperty(Object& o, const std::string& p) {
        // Drops the result of Number on purpose: the name did match, and a bad value is already
        // recorded in error_.
        const auto number = [&](int64_t low, int64_t high, int64_t& out) {
            Number(low, high, out);
            return true;
        };
        switch (o.kind) {
        case Kind::TabsControl:
            if (p == "tabs")
                return number(-32768, 32767, o.tabList);
            if (p == "small") {
                o.tabKind = 0;
                return true;
            }
            if (p == "east" || p == "noBottomShadow") {
                // Separate bits, so both words together give 3.
                o.panelFlags |= p == "east" ? 1 : 2;
                return true;
            }
            if (p == "margin")
                return number(0, 255, o.titleMargin);
            if (p == "tabColor" || p == "otherColor" || p == "panelColor") {
                auto& c = o.colors[p == "tabColor" ? 0 : p == "otherColor" ? 1 : 2];
                // As the lambda answers true even after a fault, error_ is checked before each
                // further channel; otherwise a second fault could overwrite the first.
                return number(0, 0xFFFF, c[0]) && (error_.empty() && number(0, 0xFFFF, c[1])) &&
                       (error_.empty() && number(0, 0xFFFF, c[2]));
            }
            return false;
        case Kind::FlatButton:
            if (p == "icon")
                return number(-32768, 32767, o.icon);
            if (p == "rolloverIcon")
                return number(-32768, 32767, o.rolloverIcon);
            if (p == "altRolloverIcon")
                return number(-32768, 32767, o.altRolloverIcon);
            if (p == "large") {
                o.iconSize = 1;
                return true;
            }
            // A toggle turns over at each click; a sticky button stays on (a radio tool).
            if (p == "toggle" || p == "sticky") {
                o.behavior = p == "toggle" ? 0x0100 : 0x0200;
                return true;
            }
            return false;
        case Kind::PictButton:
            if (p == "picture")
                return number(-32768, 32767, o.picture);
            if (p == "mask")
                return number(-32768, 32767, o.mask);
            if (p == "title") {
                Text(o.title);
                return true;
            }
            return false;
        case Kind::SimpleList:
            // The && reads a value only when the name matches, so an unknown name leaves the
            // tokens untouched for the error.
            return p == "rowHeight" && number(1, 255, o.rowHeight);
        default:
            return p == "icon" && number(-32768, 32767, o.icon);
        }
    }

    const std::vector<Token>& tokens_;
    // The caller's own position, moved as tokens are taken, so the caller can carry on from where
    // the layout ended.
    size_t& pos_;
    int line_ = 0;
    std::string error_;
};

} // namespace

// Touches errorLine and error on failure alone. After a failure `pos` stays where the parser gave
// up, so the caller cannot resume from it as if the layout had been read.
bool CompileLayout(const std::vector<Token>& tokens, size_t& pos, int16_t resourceID,
                   std::vector<uint8_t>& data, int& errorLine, std::string& error) {
    LayoutParser parser(tokens, pos);
    if (parser.Parse(resourceID, data))
        return true;
    errorLine = parser.line();
    error = parser.error();
    return false;
}

} // namespace fv::rezc
