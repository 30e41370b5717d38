#include "cf/PropertyListLimits.h"

#include <string_view>
#include <vector>

namespace fv::cf {
namespace {

// The <plist> element holds the top object: one level more than the containers.
constexpr uint32_t kWrapperLevels = 1;

bool IsNameEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

class XmlScan {
public:
    XmlScan(std::string_view text, const PropertyListLimits& limits, bool quotedValues)
        : text_(text), limits_(limits), quotedValues_(quotedValues) {}

    bool Run(std::string& why) {
        size_t at = 0;
        while ((at = text_.find('<', at)) != std::string_view::npos) {
            const std::string_view rest = text_.substr(at);
            size_t end = std::string_view::npos;
            if (rest.starts_with("<!--"))
                end = Skip(at + 4, "-->");
            else if (rest.starts_with("<![CDATA["))
                end = Skip(at + 9, "]]>");
            else if (rest.starts_with("<?"))
                end = Skip(at + 2, "?>");
            else if (rest.starts_with("<!"))
                end = Skip(at + 2, ">");
            else if (rest.starts_with("</"))
                end = Close(at + 2);
            else
                end = Open(at + 1);
            if (end == std::string_view::npos) {
                why = reason_ ? reason_ : "property list ends inside a tag";
                return false;
            }
            at = end;
        }
        return true;
    }

private:
    // The position after `terminator`, or npos.
    size_t Skip(size_t from, std::string_view terminator) const {
        const size_t found = text_.find(terminator, from);
        return found == std::string_view::npos ? found : found + terminator.size();
    }

    // The position of the '>' that ends the tag begun before `from`; with quoted values, a '>'
    // inside double quotes belongs to the value.
    size_t TagEnd(size_t from) const {
        bool quoted = false;
        for (size_t i = from; i < text_.size(); ++i) {
            if (quotedValues_ && text_[i] == '"')
                quoted = !quoted;
            else if (!quoted && text_[i] == '>')
                return i;
        }
        return std::string_view::npos;
    }

    std::string_view Name(size_t from, size_t end) const {
        size_t stop = from;
        while (stop < end && !IsNameEnd(text_[stop]))
            ++stop;
        return text_.substr(from, stop - from);
    }

    size_t Open(size_t from) {
        const size_t end = TagEnd(from);
        if (end == std::string_view::npos)
            return end;
        if (++objects_ > limits_.maxObjectsReached)
            return Refuse("property list holds too many objects");
        // An empty element ("<true/>", "<array/>") opens nothing.
        if (text_[end - 1] != '/') {
            if (open_.size() >= size_t(limits_.maxDepth) + kWrapperLevels)
                return Refuse("property list nested too deeply");
            open_.push_back(Name(from, end));
        }
        return end + 1;
    }

    // A closing tag ends the innermost element only when it names it; any other is left for
    // the library to refuse, and the nesting stays counted.
    size_t Close(size_t from) {
        const size_t end = TagEnd(from);
        if (end == std::string_view::npos)
            return end;
        if (!open_.empty() && open_.back() == Name(from, end))
            open_.pop_back();
        return end + 1;
    }

    size_t Refuse(const char* reason) {
        reason_ = reason;
        return std::string_view::npos;
    }

    const std::string_view text_;
    const PropertyListLimits& limits_;
    const bool quotedValues_;
    std::vector<std::string_view> open_;
    uint64_t objects_ = 0;
    const char* reason_ = nullptr;
};

} // namespace

bool CheckXmlPropertyList(std::span<const uint8_t> bytes, const PropertyListLimits& limits,
                          std::string& why) {
    if (bytes.size() > limits.maxBytes) {
        why = "property list is too large";
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (bool quotedValues : {true, false}) {
        if (!XmlScan(text, limits, quotedValues).Run(why))
            return false;
    }
    return true;
}

} // namespace fv::cf
