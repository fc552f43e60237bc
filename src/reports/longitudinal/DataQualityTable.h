#pragma once

// How comparable the scans of a follow-up are, before a reader trusts a
// change between them: how each was aligned, which slice levels were
// measured, whether the head grew by a plausible ratio, whether the same
// measurement definitions were used, how fine the meshes are, which mesh each
// value came from and what the operator noted about holes or hair. The
// follow-up payload carries the table as its comparability block.
//
// Pure apart from the report texts; runs on the thread that builds the report
// and writes its numbers with the report language's decimal point (a
// separator scope of its own, restored on return).

#include "reports/common/ReportText.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cranialreport {

/// What is known about how one scan of the series was made and measured.
struct ScanProvenance {
    QString label; ///< as shown in the report
    QString alignmentMethod; ///< empty when unknown
    QString alignmentVersion; ///< empty when unknown
    bool frankfurtAligned = false;
    int vertexCount = 0; ///< 0 or less when unknown
    QString meshFingerprint; ///< SHA-256 in hexadecimal; empty when unknown
    QList<int> sliceLevels; ///< whole mm, as measured (any order)
    QString holesHairNote; ///< operator's note; may be empty
    double summaryCircumferenceMm = 0.0; ///< at the summary slice; 0 when none
    bool localCalc = false; ///< the slice rows were computed locally
    int definitionVersion = 0; ///< measurement definitions; below 1 when unknown
};

struct DataQualityRow {
    QString label; ///< row title
    QString value; ///< plain text (not escaped)
    bool ok = true;
};

struct DataQualityTable {
    QList<DataQualityRow>
        rows; ///< alignment, slice heights, scale ratio, definitions, vertices, fingerprints, notes
    bool mismatch = false; ///< a critical warning was raised (alignment, scale, definitions)
    QStringList warnings; ///< in the order raised
    double scaleRatio = 1.0; ///< last / first summary circumference; 1 when not both known
};

/// The seven rows for `scans` (oldest first). `growthAllowanceCm` is the
/// expected head growth between the first and the last scan; it widens the
/// upper bound of the scale ratio. An empty list gives the initial table.
DataQualityTable buildDataQualityTable(
    const QList<ScanProvenance>& scans, Lang language, double growthAllowanceCm);

} // namespace cranialreport
