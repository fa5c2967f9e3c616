#include "branch_line_style.h"

#include <QStyleFactory>

namespace harpwell {

BranchLineStyle::BranchLineStyle() : m_lines(QStyleFactory::create(QStringLiteral("Windows"))) {}

BranchLineStyle::~BranchLineStyle() = default;

void BranchLineStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    if (element == PE_IndicatorBranch && m_lines) {
        m_lines->drawPrimitive(element, option, painter, widget);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace harpwell
