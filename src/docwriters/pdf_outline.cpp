// Bookmarks of vqePDF: collected while pages are written, linked into a tree
// and written as outline items with an outline root when the document ends.
#include <algorithm>

#include "docwriters/pdf_document.h"

using pdf::FormatDecimal;
using pdf::PdfError;

void vqePDF::PDFSetBookmark(const std::string& title, int level, double y) {
    // Each bookmark may go at most one level deeper than the one before it;
    // the tree cannot be linked otherwise.
    const int deepest = Outlines.empty() ? 0 : Outlines.back().Level + 1;
    if (level < 0 || level > deepest) {
        throw PdfError("bookmark \"" + title + "\" at level " + std::to_string(level) + " cannot follow level " +
                       (Outlines.empty() ? std::string("none") : std::to_string(deepest - 1)));
    }
    if (y == -1) y = CurrentY;
    pdf::OutlineItem item;
    item.Title = pdf::toWinAnsi(title);
    item.Level = level;
    item.Y = y;
    item.Page = PDFPageNumber();
    Outlines.push_back(std::move(item));
    OutlineCount = static_cast<int>(Outlines.size());
}

void vqePDF::WriteOutlines() {
    const int c = static_cast<int>(Outlines.size());
    if (c == 0) return;

    // Link the tree: last[l] is the last item seen at level l.
    std::vector<int> last;
    int previousLevel = 0;
    for (int i = 0; i < c; ++i) {
        pdf::OutlineItem& item = Outlines[static_cast<std::size_t>(i)];
        const int l = item.Level;
        if (l > static_cast<int>(last.size())) throw PdfError("bookmark levels out of order");
        if (l > 0) {
            const int p = last[static_cast<std::size_t>(l - 1)];
            pdf::OutlineItem& parent = Outlines[static_cast<std::size_t>(p)];
            item.Parent = p;
            parent.Last = i;
            parent.HasLast = true;
            if (l > previousLevel) {
                parent.First = i;
                parent.HasFirst = true;
            }
        } else {
            item.Parent = c;
        }
        if (l <= previousLevel && i > 0) {
            const int q = last[static_cast<std::size_t>(l)];
            Outlines[static_cast<std::size_t>(q)].Next = i;
            Outlines[static_cast<std::size_t>(q)].HasNext = true;
            item.Prev = q;
            item.HasPrev = true;
        }
        last.resize(static_cast<std::size_t>(l) + 1);
        last[static_cast<std::size_t>(l)] = i;
        previousLevel = l;
    }

    const int n = ObjectNumber + 1;
    const auto ref = [n](int index) { return std::to_string(n + index) + " 0 R"; };
    for (int i = 0; i < c; ++i) {
        const pdf::OutlineItem& item = Outlines[static_cast<std::size_t>(i)];
        const int number = beginObject();
        AppendLine(ObjectText, "<</Title (" + pdf::escapeText(item.Title) + ")");
        AppendLine(ObjectText, "/Parent " + ref(item.Parent));
        if (item.HasPrev) AppendLine(ObjectText, "/Prev " + ref(item.Prev));
        if (item.HasNext) AppendLine(ObjectText, "/Next " + ref(item.Next));
        if (item.HasFirst) AppendLine(ObjectText, "/First " + ref(item.First));
        if (item.HasLast) AppendLine(ObjectText, "/Last " + ref(item.Last));
        // A bookmark added before the first page counts as on the first page.
        const std::size_t page =
            static_cast<std::size_t>(std::clamp(item.Page, 1, static_cast<int>(PageObjects.size()) - 1));
        const std::size_t sizeEntry = std::min(page, PageHeights.size() - 1);
        AppendLine(ObjectText, "/Dest [" + std::to_string(PageObjects[page]) + " 0 R /XYZ 0 " +
                                   FormatDecimal(PageHeights[sizeEntry] - item.Y * ScaleFactor, 2) + " null]");
        AppendLine(ObjectText, "/Count 0>>");
        endObject(number);
    }
    const int root = beginObject();
    OutlineCount = root;
    AppendLine(ObjectText, "<</Type /Outlines /First " + std::to_string(n) + " 0 R");
    AppendLine(ObjectText, "/Last " + ref(last.front()) + ">>");
    endObject(root);
    outlinesWritten_ = true;
}
