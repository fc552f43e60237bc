#pragma once

// The flattened back corner of a plagiocephalic head, as the head analysis
// reads it twice per scan (from the long diagonal and from the quadrant
// volumes): the sentence for one scan, and the check of a series for a side
// that flips between right and left, the sign of a mirrored scan or swapped
// alignment landmarks. Pure apart from the report texts; any thread.

#include "reports/common/ReportText.h"

#include <QList>
#include <QString>

namespace cranialreport {

/// The flattened side of one scan. Side codes: 0 undetermined, 1 right
/// (right-back flattened), 2 left (left-back flattened).
struct FlatteningSides {
    int axisSide = 0; ///< from the diagonal axis
    int quadrantSide = 0; ///< from the quadrant pattern
    bool noMarkedAsymmetry = false; ///< the analysis found no marked asymmetry
};

/// Result of the series check.
struct MirrorCheck {
    bool conflict = false; ///< right and left both occur among the resolved sides
    bool intraScanConflict = false; ///< in a scan both readings are set and differ
    QString warning; ///< empty when there is nothing to warn about
    QList<int> sides; ///< resolved side per scan, in scan order
};

/// The sentence for one scan: the diagonal axis (confirmed by the quadrants
/// when they agree), a conflict, "no marked asymmetry", or the quadrant alone.
QString lateralityText(const FlatteningSides& sides, Lang language);

/// Resolves each scan's side (0 when the two readings disagree) and warns
/// when right and left both occur (mirror warning, first) or when a scan's
/// readings disagree.
MirrorCheck assessMirrorConsistency(const QList<FlatteningSides>& scans, Lang language);

} // namespace cranialreport
