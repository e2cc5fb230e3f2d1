/*
 * Paints popup menu items itself through a proxy style shared by all menus. drawControl handles
 * only menu items; every other element goes to the base style. It splits Qt's "caption\tshortcut"
 * text and passes it to DrawMenuItem.
 */
#include "gui/app/OwnerDrawnMenu.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyleOption>

void DrawMenuItem(QPainter& painter, const QRect& rect, const QString& caption,
                  const QString& shortcut, bool selected)
{
    // save and restore bracket every exit, so the caller's pen, brush and font come back
    // unchanged.
    painter.save();
    painter.setPen(QColor(Qt::blue));
    painter.setBrush(QColor(Qt::white));
    QFont font = painter.font();
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    painter.setFont(font);
    painter.fillRect(rect, Qt::white);

    // Any item whose caption is exactly "-" is drawn as a separator, not as text.
    if (caption == QLatin1String("-")) {
        const int y = rect.top() + rect.height() / 2;
        painter.setPen(QColor(Qt::black));
        painter.drawLine(rect.left(), y, rect.right(), y);
        painter.restore();
        return;
    }
    if (selected) {
        painter.setBrush(Qt::NoBrush);
        // The blue pen set above draws the frame; adjusting by -1 keeps its right and bottom edges
        // inside rect.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    const QFontMetrics fm(font);
    // Centres the text vertically: a 22 px row with a 16 px font line starts the text 3 px down,
    // with the baseline at that point plus the ascent.
    const int top = rect.top() + (rect.height() - fm.height()) / 2;
    painter.setPen(QGuiApplication::palette().color(QPalette::WindowText));
    painter.drawText(QPoint(rect.left() + 4, top + fm.ascent()), caption);
    if (!shortcut.isEmpty()) {
        const QString text = QLatin1Char('(') + shortcut + QLatin1Char(')');
        // Right-aligns the bracketed shortcut so that it ends 3 px before the item's right edge.
        const int x = rect.left() + rect.width() - 3 - fm.horizontalAdvance(text);
        painter.drawText(QPoint(x, top + fm.ascent()), text);
    }
    painter.restore();
}

TMenuItemStyle::TMenuItemStyle() : QProxyStyle() {}

void TMenuItemStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        DrawMenuItem(*painter, item->rect, QStringLiteral("-"), QString(), false);
        return;
    }
    // Qt hands the caption and the shortcut as "caption\tshortcut".
    const qsizetype tab = item->text.indexOf(QLatin1Char('\t'));
    const QString caption = tab < 0 ? item->text : item->text.left(tab);
    const QString shortcut = tab < 0 ? QString() : item->text.mid(tab + 1);
    DrawMenuItem(*painter, item->rect, caption, shortcut,
                 (item->state & State_Selected) != 0);
}

void UseOwnerDrawnMenu(QMenu* menu)
{
    // One style is built on the first call and shared by every menu. Its parent qApp deletes it
    // with the application, not with any menu.
    static TMenuItemStyle* style = [] {
        auto* s = new TMenuItemStyle;
        s->setParent(qApp);
        return s;
    }();
    menu->setStyle(style);
}
