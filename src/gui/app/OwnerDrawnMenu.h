#pragma once
// The program's popup menus paint their items themselves: white face, the
// caption 4 px from the left, "(" + shortcut + ")" ending 3 px before the
// right edge, a blue frame around the selected item, a black line for a
// separator.

#include <QProxyStyle>
#include <QString>

class QMenu;
class QPainter;
class QRect;

// The painter of one owner-drawn popup menu item; a caption "-" is a
// separator line.
void DrawMenuItem(QPainter& painter, const QRect& rect, const QString& caption,
                  const QString& shortcut, bool selected);

// A style that paints menu items with DrawMenuItem (everything else as the
// application style does).
class TMenuItemStyle : public QProxyStyle {
public:
    TMenuItemStyle();
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

// Makes menu paint its items with DrawMenuItem.
void UseOwnerDrawnMenu(QMenu* menu);
