#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/Pasteboard.h"

namespace testsupport {

// A pasteboard of items whose types may lack data (as a lazy owner's can).
class FakePasteboard : public platform::desktop::Pasteboard {
public:
    using Entry = std::pair<std::string, std::optional<std::string>>;

    // When given, writes are also recorded there ("clear", "set <text>", "write <n> items").
    explicit FakePasteboard(std::vector<std::string>* journal = nullptr) : journal_(journal) {}

    std::vector<std::vector<Entry>> items;
    bool itemListUnavailable = false;
    // Whether it sees the paste target's reads, as the X11 clipboard does.
    bool seesTargetReads = false;
    // Runs after each setString(), as a program watching the clipboard would.
    std::function<void()> onSet;

    // Another application copies: the contents change and so does the count.
    void copyFromElsewhere(std::string text);
    // The paste target reads the text put last (journal "read"); only a read
    // once its paste stroke is sent is the paste's.
    void targetReads();
    // The items as (type, data) pairs, types without data left out.
    std::vector<platform::desktop::PasteboardItem> contents() const;

    std::optional<std::vector<std::vector<std::string>>> itemTypes() override;
    std::optional<std::string> data(std::size_t item, const std::string& type) override;
    void clearContents() override;
    void setString(const std::string& text) override;
    void writeItems(const std::vector<platform::desktop::PasteboardItem>& items) override;
    std::uint64_t changeCount() const override { return changeCount_; }
    bool seesReads() const override { return seesTargetReads; }
    void sendPasteStroke(const std::function<bool()>& send) override;
    // Calls back at once, not on a later turn.
    void whenRead(std::function<void()> read) override;

    static constexpr const char* stringType = "text/plain;charset=utf-8";

private:
    void note(std::string entry);

    std::vector<std::string>* journal_;
    std::uint64_t changeCount_ = 0;
    bool strokeSent_ = false;
    bool read_ = false;
    std::function<void()> whenRead_;
};

}  // namespace testsupport
