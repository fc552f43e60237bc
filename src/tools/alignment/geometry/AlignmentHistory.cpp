/*
 * Reads, reorders and thins the JSON list of alignment operations, and builds and checks the
 * matrices such a list carries. The list functions return an array and leave their argument
 * unchanged, and they recognise entries through typeOf, so an entry without a usable type matches
 * none of the known ones. The matrix functions answer bad input with null, false or identity
 * instead of an error.
 */
#include "tools/alignment/geometry/AlignmentHistory.h"

#include "scene/GeometryInputChecks.h"

#include <cmath>

#include <QJsonDocument>
#include <QList>
#include <QSet>

#include <vtkPolyData.h>

namespace alignmenthistory {

namespace {
const QString kApply = QStringLiteral("APPLY_HEAD_ALIGNMENT");
const QString kPlace = QStringLiteral("PLACE_HEAD_MARKER");
} // namespace

const QStringList& commandTypes()
{
    static const QStringList types{kPlace, kApply, QStringLiteral("ROTATE_MESH"), QStringLiteral("TRANSLATE_MESH")};
    return types;
}

QString typeOf(const QJsonValue& entry)
{
    // toObject gives an empty object for a value that is not an object, so numbers or text in the
    // array simply yield an empty type.
    const QJsonValue type = entry.toObject().value(QStringLiteral("type"));
    return type.isString() ? type.toString() : QString();
}

double number(const QJsonObject& entry, const char* key)
{
    const QJsonValue value = entry.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : 0.0;
}

int integer(const QJsonObject& entry, const char* key)
{
    const QJsonValue value = entry.value(QLatin1String(key));
    if (!value.isDouble())
        return 0;
    const double v = value.toDouble();
    // The bound keeps the cast within the range of int. 3.0 gives 3, while 2.5, 3e9 and NaN all
    // give 0.
    return v == std::floor(v) && std::abs(v) < 2e9 ? static_cast<int>(v) : 0;
}

// With P for a placement, A for an alignment, R for a rotation and T for a translation, [P1, A1,
// R, P2, A2, T] has first = 1 and last = 4 and becomes [P1, P2, A2, R, T]. An entry before the
// first alignment that is not a placement is left out.
QJsonArray normalise(const QJsonArray& history)
{
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (typeOf(history.at(i)) == kApply) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // With no alignment, or just one, there is nothing to merge and the order stays as recorded.
    if (first < 0 || first == last)
        return history;
    QJsonArray result;
    for (qsizetype i = 0; i < last; ++i) {
        if (typeOf(history.at(i)) == kPlace)
            result.append(history.at(i));
    }
    result.append(history.at(last));
    for (qsizetype i = first + 1; i < last; ++i) {
        const QString type = typeOf(history.at(i));
        if (type != kApply && type != kPlace)
            result.append(history.at(i));
    }
    for (qsizetype i = last + 1; i < history.size(); ++i)
        result.append(history.at(i));
    return result;
}

QJsonArray withoutSupersededPlacements(const QJsonArray& history)
{
    // Stays -1 without an alignment, so `i < last` is never true below and the whole history
    // counts as one part.
    qsizetype last = -1;
    for (qsizetype i = 0; i < history.size(); ++i)
        if (typeOf(history.at(i)) == kApply)
            last = i;
    // Walking backwards, a placement is superseded when its type was already seen in its
    // part of the history (before the last alignment, or after it).
    QSet<int> seenBefore, seenAfter;
    // The walk runs backwards but the result must keep the oldest first, so the decisions are
    // stored here and applied in a forward pass. Placements a, b, an alignment and placement c,
    // all of one marker type, leave b, the alignment and c.
    QList<bool> keep(history.size(), true);
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        if (typeOf(history.at(i)) != kPlace)
            continue;
        QSet<int>& seen = i < last ? seenBefore : seenAfter;
        // Placements without an integral markerType all read as type 0 and so replace one another.
        const int type = integer(history.at(i).toObject(), "markerType");
        if (seen.contains(type))
            keep[i] = false;
        seen.insert(type);
    }
    QJsonArray result;
    for (qsizetype i = 0; i < history.size(); ++i)
        if (keep[i])
            result.append(history.at(i));
    return result;
}

vtkSmartPointer<vtkMatrix4x4> matrixFromArray(const QJsonArray& elements)
{
    if (elements.size() != 16)
        return nullptr;
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    // Element 7 lands in row 1, column 3, the y translation. Only the count is checked: an element
    // that is not a number becomes 0.
    for (int i = 0; i < 16; ++i)
        matrix->SetElement(i / 4, i % 4, elements.at(i).toDouble());
    return matrix;
}

vtkSmartPointer<vtkMatrix4x4> matrixFromJsonText(const QByteArray& text)
{
    if (text.isEmpty())
        return nullptr;
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isArray() ? matrixFromArray(document.array()) : nullptr;
}

bool isNearIdentity(vtkMatrix4x4* matrix)
{
    if (!matrix)
        return true;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The same absolute limit holds for rotation and translation elements, so a shift of
            // 0.002 along one axis is already not near identity.
            if (std::abs(matrix->GetElement(r, c) - (r == c ? 1.0 : 0.0)) > 0.001)
                return false;
        }
    }
    return true;
}

bool isRigid(vtkMatrix4x4* matrix)
{
    if (!matrix)
        return false;
    // Tested first because a NaN compares false with `>` and would slip through the column test
    // below.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!std::isfinite(matrix->GetElement(r, c)))
                return false;
        }
    }
    if (matrix->GetElement(3, 0) != 0.0 || matrix->GetElement(3, 1) != 0.0 || matrix->GetElement(3, 2) != 0.0
        || matrix->GetElement(3, 3) != 1.0)
        return false;
    // Columns must have unit length and be perpendicular to one another. A uniform scale of 1.01
    // gives a dot product of 1.0201 and is refused.
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            double dot = 0.0;
            for (int k = 0; k < 3; ++k)
                dot += matrix->GetElement(k, a) * matrix->GetElement(k, b);
            if (std::abs(dot - (a == b ? 1.0 : 0.0)) > 1e-3)
                return false;
        }
    }
    double m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = matrix->GetElement(r, c);
    // Mirrored axes such as diag(-1, 1, 1) pass the column test; only the determinant, -1 there,
    // tells them from a rotation.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
        - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    return std::abs(det - 1.0) <= 1e-3;
}

vtkSmartPointer<vtkMatrix4x4> boundsCentringMatrix(vtkPolyData* polyData)
{
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    if (!polyData || polyData->GetNumberOfPoints() == 0 || !geom::pointsUsable(polyData))
        return matrix;
    double b[6];
    polyData->GetBounds(b);
    // The middle of the bounds is used, not the mean of the points, so uneven point density has no
    // influence. Bounds of 10..30 in x give a shift of -20.
    for (int i = 0; i < 3; ++i)
        matrix->SetElement(i, 3, -0.5 * (b[2 * i] + b[2 * i + 1]));
    return matrix;
}

} // namespace alignmenthistory
