/*
 * Turns Markdown into a styled QTextDocument and keeps it current for QML. Each setter that takes
 * effect stores its value and runs _apply(), which rebuilds the whole document through
 * setStyledMarkdown(). That function lets Qt parse the text, walks the blocks to set spacing, code
 * and link formats, then styles the tables and last moves block quotes into tables of their own.
 * The colours are written into the formats, so a new colour needs a full rebuild as much as a new
 * text does.
 */
#include "features/legal/markdown_viewer.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>

#include <vector>

namespace tavelo::legal {

namespace {

constexpr qreal kQuoteLineWidth = 2;
constexpr qreal kQuotePadding = 12;
constexpr qreal kCodePadding = 8;
// The space after a paragraph, after a list item, and before a heading (px); the line height of body text (%).
constexpr qreal kParagraphGap = 12;
constexpr qreal kListItemGap = 4;
constexpr qreal kHeadingGap = 18;
constexpr qreal kBodyLineHeightPercent = 145;

// Any one of the three signs is enough; an indented code block, for example, has no fence to
// record.
bool isCodeBlock(const QTextBlockFormat& format)
{
    return format.hasProperty(QTextFormat::BlockCodeFence) || format.hasProperty(QTextFormat::BlockCodeLanguage)
        || format.nonBreakableLines();
}

bool isQuote(const QTextBlock& block)
{
    return block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0;
}

// Calls itself on each child frame, so tables nested inside other frames or tables are reached as
// well.
void styleTables(QTextFrame* frame, const MarkdownColors& colors)
{
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            QTextTableFormat format = table->format();
            format.setBorderCollapse(true);
            format.setBorder(1);
            format.setBorderBrush(colors.border);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setCellPadding(6);
            format.setCellSpacing(0);
            table->setFormat(format);
        }
        styleTables(child, colors);
    }
}

// Each run of quoted blocks goes into a one-cell table whose cell has only a left border.
void wrapQuotes(QTextDocument& document, const MarkdownColors& colors)
{
    // The runs are collected before anything is edited, because wrapping one changes the blocks
    // this loop walks over.
    std::vector<std::pair<int, int>> runs; // first and last position of each run
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        // A run can't begin at a list item, but list items that follow a quoted paragraph are
        // taken into its run below.
        if (!isQuote(b) || b.textList())
            continue;
        const int start = b.position();
        QTextBlock last = b;
        // Any quote level above 0 continues the run, so a nested quote shares the table of the
        // quote around it.
        while (last.next().isValid() && isQuote(last.next()))
            last = last.next();
        // A block's length counts its closing separator, which the run leaves out: a last block at
        // position 10 with 5 characters has length 6, so the run ends at 15.
        runs.emplace_back(start, last.position() + last.length() - 1);
        b = last;
    }
    // From the end, so the earlier positions stay valid.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        QTextCursor cursor(&document);
        cursor.setPosition(run->first);
        cursor.setPosition(run->second, QTextCursor::KeepAnchor);
        // The fragment is a copy with its formats, so it has to be taken before the selected text
        // is removed.
        const QTextDocumentFragment quoted = cursor.selection();
        cursor.removeSelectedText();
        // Removing the text leaves a block that can still carry the quote's level and indent. Both
        // are cleared so that the table is not inserted into a quoted, indented block.
        QTextBlockFormat plain = cursor.blockFormat();
        plain.setProperty(QTextFormat::BlockQuoteLevel, 0);
        plain.setLeftMargin(0);
        cursor.setBlockFormat(plain);

        QTextTableFormat tableFormat;
        tableFormat.setBorderCollapse(true);
        tableFormat.setBorder(0);
        tableFormat.setCellSpacing(0);
        tableFormat.setCellPadding(0);
        tableFormat.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        QTextTable* table = cursor.insertTable(1, 1, tableFormat);
        QTextTableCell cell = table->cellAt(0, 0);
        QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
        cellFormat.setLeftBorder(kQuoteLineWidth);
        cellFormat.setLeftBorderBrush(colors.border);
        cellFormat.setLeftBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        cellFormat.setTopBorder(0);
        cellFormat.setRightBorder(0);
        cellFormat.setBottomBorder(0);
        cellFormat.setLeftPadding(kQuotePadding);
        cell.setFormat(cellFormat);
        QTextCursor inCell = cell.firstCursorPosition();
        inCell.insertFragment(quoted);
        // The quote's own indent is now the cell's border and padding.
        for (QTextFrame::iterator it = table->begin(); !it.atEnd(); ++it) {
            // The iterator also stops at child frames, such as a table inside the quote; there the
            // current block is not valid and is skipped.
            QTextBlock block = it.currentBlock();
            if (!block.isValid())
                continue;
            QTextCursor c(block);
            QTextBlockFormat f = block.blockFormat();
            f.setProperty(QTextFormat::BlockQuoteLevel, 0);
            f.setLeftMargin(0);
            f.setRightMargin(0);
            c.setBlockFormat(f);
        }
    }
}

} // namespace

// Runs in a fixed order: parse, format the blocks and their text, style the tables, wrap the
// quotes. The later passes work on what the parser and the block loop have left in the document.
void setStyledMarkdown(QTextDocument& document, const QString& markdown, const MarkdownColors& colors)
{
    // Markdown's own constructs only: raw HTML stays text.
    document.setMarkdown(markdown,
        QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QTextCursor cursor(&document);
    // Groups the edits up to endEditBlock(), so that the document reports them as one change and
    // not once per block or fragment.
    cursor.beginEditBlock();
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat blockFormat = b.blockFormat();
        const bool code = isCodeBlock(blockFormat);
        // Blocks in table cells keep the spacing the parser gave them; their links and inline code
        // are still styled further down.
        if (!code && !blockFormat.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)
            && !QTextCursor(b).currentTable()) {
            // Paragraphs apart, headings set off above, list items close together.
            blockFormat.setBottomMargin(b.textList() ? kListItemGap : kParagraphGap);
            // A heading that opens the document gets no top margin, so the page does not start
            // with a gap.
            if (blockFormat.headingLevel() > 0 && b.previous().isValid())
                blockFormat.setTopMargin(kHeadingGap);
            // Headings keep their own line height. For body text, 145 percent makes a line that is
            // 20 px high take 29 px.
            if (blockFormat.headingLevel() == 0)
                blockFormat.setLineHeight(kBodyLineHeightPercent, QTextBlockFormat::ProportionalHeight);
            QTextCursor at(b);
            at.setBlockFormat(blockFormat);
        }
        if (code || blockFormat.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
            if (code) {
                blockFormat.setBackground(colors.card);
                blockFormat.setLeftMargin(kCodePadding);
                blockFormat.setRightMargin(kCodePadding);
            } else {
                // The rule is drawn in the block's background colour.
                blockFormat.setBackground(colors.border);
            }
            QTextCursor at(b);
            at.setBlockFormat(blockFormat);
        }
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            // setCharFormat() replaces the whole format, so the changes start from the fragment's
            // own one; bold or italic text inside a link stays as it is.
            QTextCharFormat format = fragment.charFormat();
            bool changed = false;
            if (format.isAnchor() && !format.anchorHref().isEmpty()) {
                format.setForeground(colors.primaryText);
                format.setFontUnderline(true);
                format.setUnderlineColor(colors.secondaryText);
                changed = true;
            }
            // Inline code is known by its fixed pitch. Text in a code block gets the same font but
            // no background of its own, since its block already has the card colour. A link in
            // inline code passes through both branches.
            if (format.fontFixedPitch() || code) {
                format.setFontFamilies({mono.family()});
                format.setFontFixedPitch(true);
                if (!code)
                    format.setBackground(colors.card);
                changed = true;
            }
            if (changed) {
                QTextCursor span(&document);
                span.setPosition(fragment.position());
                span.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                span.setCharFormat(format);
            }
        }
    }
    // Must come before wrapQuotes(): the quote tables do not exist yet and so escape the full
    // border and 6-px padding given to the Markdown tables.
    styleTables(document.rootFrame(), colors);
    wrapQuotes(document, colors);
    cursor.endEditBlock();
}

// Setting another document fills it with the current text at once, so QML may assign the document
// and the text in either order.
void MarkdownViewerDocument::setDocument(QQuickTextDocument* document)
{
    if (document == _document)
        return;
    _document = document;
    Q_EMIT changed();
    _apply();
}

void MarkdownViewerDocument::setMarkdown(const QString& markdown)
{
    if (markdown == _markdown)
        return;
    _markdown = markdown;
    Q_EMIT changed();
    _apply();
}

// Like the other colour setters, this one does not compare with the old value: every assignment
// emits changed() and rebuilds the document.
void MarkdownViewerDocument::setPrimaryText(const QColor& c)
{
    _primaryText = c;
    Q_EMIT changed();
    _apply();
}

void MarkdownViewerDocument::setSecondaryText(const QColor& c)
{
    _secondaryText = c;
    Q_EMIT changed();
    _apply();
}

void MarkdownViewerDocument::setBorder(const QColor& c)
{
    _border = c;
    Q_EMIT changed();
    _apply();
}

void MarkdownViewerDocument::setCard(const QColor& c)
{
    _card = c;
    Q_EMIT changed();
    _apply();
}

void MarkdownViewerDocument::_apply()
{
    // Until a document is set, or after it has been destroyed, the setters just store their
    // values.
    if (!_document || !_document->textDocument())
        return;
    // The braces fill MarkdownColors by position, so the order must match the order of its fields.
    setStyledMarkdown(*_document->textDocument(), _markdown, {_primaryText, _secondaryText, _border, _card});
}

} // namespace tavelo::legal
