#pragma once

#include <string>
#include <utility>

namespace domain {

/// One patient record as the client holds it (UTF-8 texts; a field that its
/// source does not deliver is empty). Copyable.
class Patient {
public:
    Patient() = default;
    Patient(std::string id, std::string name, std::string doctorId, std::string diseaseType, std::string tcNo)
        : m_id(std::move(id))
        , m_name(std::move(name))
        , m_doctorId(std::move(doctorId))
        , m_diseaseType(std::move(diseaseType))
        , m_tcNo(std::move(tcNo))
    {
    }
    virtual ~Patient() = default;
    Patient(const Patient&) = default;
    Patient& operator=(const Patient&) = default;

    const std::string& getId() const { return m_id; }
    const std::string& getName() const { return m_name; }
    const std::string& getDoctorId() const { return m_doctorId; }
    const std::string& getDiseaseType() const { return m_diseaseType; }
    /// The national identity number.
    const std::string& getTcNo() const { return m_tcNo; }

private:
    std::string m_id;
    std::string m_name;
    std::string m_doctorId;
    std::string m_diseaseType;
    std::string m_tcNo;
};

/// One row of the backend's disease types: a disease code and the name shown
/// for it (UTF-8).
struct DiseaseType {
    std::string code;
    std::string displayName;
};

} // namespace domain
