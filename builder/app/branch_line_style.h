#pragma once

#include <QProxyStyle>

#include <memory>

namespace harpwell {

// The application's style with the tree's branch indicators of the classic Windows look: dotted
// connecting lines and boxed expand buttons, which most other styles leave out.
class BranchLineStyle : public QProxyStyle
{
    Q_OBJECT

public:
    BranchLineStyle();
    ~BranchLineStyle() override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

private:
    std::unique_ptr<QStyle> m_lines;
};

} // namespace harpwell
