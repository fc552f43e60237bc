/*
 * Turns binary STL bytes into polygon meshes and makes moved copies of them. loadLidLockModels
 * copies the reader out of a mutex-guarded slot, marks the slot used and reads the three models
 * once; from then on setResourceReader refuses a new reader. The moving functions leave their
 * input untouched, so the same loaded models can serve every placement.
 */
#include "tools/hsd/LidLockModels.h"

#include "resources/Resources.h"

#include <QFile>
#include <QString>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkDoubleArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>

namespace lidlock {
namespace {

// 80 free bytes and a 4-byte triangle count. A record holds 12 bytes of normal, 36 of corners and
// 2 of attributes. The 64-bit type keeps 50 times the largest 32-bit count from wrapping.
constexpr std::uint64_t kLockStlHeaderBytes = 84;
constexpr std::uint64_t kLockStlRecordBytes = 50;

std::optional<std::string> readQtResource(const std::string& path)
{
    ortivex::initResources();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // The size is passed because STL bytes contain zeros, at which a plain C string would end.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

struct ReaderSlot {
    std::mutex mutex;
    ResourceReader reader = readQtResource;
    bool used = false; ///< the models were loaded with it
};

ReaderSlot& readerSlot()
{
    static ReaderSlot slot;
    return slot;
}

float littleEndianFloat(const char* bytes)
{
    std::uint32_t bits = 0;
    // Highest byte first, whatever the host's byte order: 00 00 80 3F gives 0x3F800000, which is
    // 1.0f. The unsigned cast stops bytes from 0x80 up from sign-extending.
    for (int k = 3; k >= 0; --k)
        bits = (bits << 8) | static_cast<unsigned char>(bytes[k]);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint32_t littleEndianUint32(const char* bytes)
{
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k)
        value = (value << 8) | static_cast<unsigned char>(bytes[k]);
    return value;
}

} // namespace

bool setResourceReader(ResourceReader reader)
{
    ReaderSlot& slot = readerSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // Checked under the mutex the loader holds when it sets the flag, so a reader is either in
    // place for the load or refused.
    if (slot.used)
        return false;
    slot.reader = reader ? std::move(reader) : ResourceReader(readQtResource);
    return true;
}

const Models& loadLidLockModels()
{
    static Models models;
    static std::once_flag once;
    // Concurrent first callers wait here until all three models are set. A null model is not
    // retried, but if the reader throws, the next call runs the block again.
    std::call_once(once, [] {
        ReaderSlot& slot = readerSlot();
        ResourceReader reader;
        {
            // Held only for the copy, so the reader runs unlocked and may itself call
            // setResourceReader, which then returns false.
            std::lock_guard<std::mutex> lock(slot.mutex);
            slot.used = true;
            reader = slot.reader;
        }
        models.frame = readStlResource(kFrameModelPath, reader);
        models.key = readStlResource(kKeyModelPath, reader);
        models.keeper = readStlResource(kKeeperModelPath, reader);
    });
    return models;
}

vtkSmartPointer<vtkPolyData> parseBinaryStl(const std::string& bytes)
{
    const std::uint64_t size = bytes.size();
    if (size < kLockStlHeaderBytes)
        return nullptr;
    const std::uint64_t count = littleEndianUint32(bytes.data() + 80);
    // Two triangles need 184 bytes; surplus bytes are ignored. A count of 0 passes and gives a
    // non-null model without triangles.
    if (size < kLockStlHeaderBytes + kLockStlRecordBytes * count)
        return nullptr;
    auto coordinates = vtkSmartPointer<vtkDoubleArray>::New();
    coordinates->SetNumberOfComponents(3);
    coordinates->SetNumberOfTuples(static_cast<vtkIdType>(3 * count));
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    triangles->AllocateExact(static_cast<vtkIdType>(count), static_cast<vtkIdType>(3 * count));
    for (std::uint64_t t = 0; t < count; ++t) {
        const char* record = bytes.data() + kLockStlHeaderBytes + kLockStlRecordBytes * t;
        vtkIdType ids[3];
        for (int corner = 0; corner < 3; ++corner) {
            // Skips the normal. Corner 2 starts at byte 36 and its z ends at byte 47, so the
            // attribute bytes stay unread.
            const char* vertex = record + 12 + 12 * corner;
            const auto id = static_cast<vtkIdType>(3 * t + static_cast<std::uint64_t>(corner));
            for (int axis = 0; axis < 3; ++axis)
                coordinates->SetTypedComponent(id, axis, littleEndianFloat(vertex + 4 * axis));
            ids[corner] = id;
        }
        triangles->InsertNextCell(3, ids);
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetData(coordinates);
    auto soup = vtkSmartPointer<vtkPolyData>::New();
    soup->SetPoints(points);
    soup->SetPolys(triangles);
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(soup);
    clean->PointMergingOn();
    // Merges only exactly equal points, which joins triangles at shared corners without shifting
    // any.
    clean->SetTolerance(0.0);
    clean->SetOutputPointsPrecision(vtkAlgorithm::DOUBLE_PRECISION);
    clean->Update();
    auto model = vtkSmartPointer<vtkPolyData>::New();
    model->DeepCopy(clean->GetOutput());
    return model;
}

vtkSmartPointer<vtkPolyData> readStlResource(const std::string& path, const ResourceReader& reader)
{
    if (!reader)
        return nullptr;
    const std::optional<std::string> bytes = reader(path);
    return bytes ? parseBinaryStl(*bytes) : nullptr;
}

namespace {

/// A copy of `model` (cells included) whose points are `move`d, as doubles.
vtkSmartPointer<vtkPolyData> withMovedPoints(
    vtkPolyData* model, const std::function<void(const double* from, double* to)>& move)
{
    const vtkIdType n = model->GetNumberOfPoints();
    auto points = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints would otherwise store floats.
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(n);
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3], q[3];
        model->GetPoint(i, p);
        move(p, q);
        points->SetPoint(i, q);
    }
    auto moved = vtkSmartPointer<vtkPolyData>::New();
    moved->DeepCopy(model);
    // Must follow DeepCopy, which would overwrite the new points. Cells stay valid because point
    // count and order are unchanged.
    moved->SetPoints(points);
    return moved;
}

} // namespace

vtkSmartPointer<vtkPolyData> placeLockModel(vtkPolyData* model, const LidLockFrame& frame, double heightMm)
{
    if (!model)
        return nullptr;
    return withMovedPoints(model, [&](const double* p, double* world) {
        const double h = p[2] + heightMm;
        for (int k = 0; k < 3; ++k)
            world[k] = frame.origin[k] + p[0] * frame.along[k] + p[1] * frame.across[k] + h * frame.normal[k];
    });
}

vtkSmartPointer<vtkPolyData> tiltKeeperModel(vtkPolyData* model, double thetaRad)
{
    // The result can be the shared model itself, so callers must not modify it.
    if (!model || std::fabs(thetaRad) < 1e-9)
        return model;
    const double c = std::cos(thetaRad);
    const double s = std::sin(thetaRad);
    return withMovedPoints(model, [c, s](const double* p, double* q) {
        // At 30°, y = 2 at pivot height moves to y = 1.732, z = 3.854; points at negative y sink
        // instead.
        const double dz = p[2] - kPivotHeightMm;
        q[0] = p[0];
        q[1] = p[1] * c - dz * s;
        q[2] = kPivotHeightMm + p[1] * s + dz * c;
    });
}

} // namespace lidlock
