#pragma once

// Markdown read by Qt's Markdown reader into a QTextDocument and styled for the legal pages:
//
//   MarkdownViewerDocument { document: edit.textDocument; markdown: page.text; primaryText: theme.textPrimary; ... }
//
// Links in the primary text colour, underlined in the secondary one; inline code monospaced on the card tone; code
// blocks on the card tone; block quotes as a one-cell table with only a 2-px left border in the border colour;
// horizontal rules and table lines in the border colour. The text stays plain data: Markdown's raw HTML is not
// interpreted (only Markdown's own constructs are read).

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

namespace tavelo::legal {

struct MarkdownColors {
    QColor primaryText;
    QColor secondaryText;
    QColor border;
    QColor card;
};

// Replaces the document's contents with the Markdown text, styled.
void setStyledMarkdown(QTextDocument& document, const QString& markdown, const MarkdownColors& colors);

class MarkdownViewerDocument : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY changed)
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY changed)
    Q_PROPERTY(QColor primaryText MEMBER _primaryText WRITE setPrimaryText NOTIFY changed)
    Q_PROPERTY(QColor secondaryText MEMBER _secondaryText WRITE setSecondaryText NOTIFY changed)
    Q_PROPERTY(QColor border MEMBER _border WRITE setBorder NOTIFY changed)
    Q_PROPERTY(QColor card MEMBER _card WRITE setCard NOTIFY changed)

public:
    using QObject::QObject;

    QQuickTextDocument* document() const { return _document; }
    void setDocument(QQuickTextDocument* document);
    QString markdown() const { return _markdown; }
    void setMarkdown(const QString& markdown);
    void setPrimaryText(const QColor& c);
    void setSecondaryText(const QColor& c);
    void setBorder(const QColor& c);
    void setCard(const QColor& c);

Q_SIGNALS:
    void changed();

private:
    void _apply();

    QPointer<QQuickTextDocument> _document;
    QString _markdown;
    QColor _primaryText{Qt::black};
    QColor _secondaryText{Qt::darkGray};
    QColor _border{Qt::lightGray};
    QColor _card{Qt::white};
};

} // namespace tavelo::legal
