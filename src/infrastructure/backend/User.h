#pragma once

#include <string>
#include <utility>
#include <vector>

/// The signed-in user. Immutable: every field is set by the constructor.
/// Held by std::shared_ptr.
class User {
public:
    User(const std::string& id, const std::string& email, const std::string& authToken,
         const std::string& tenantId, const std::string& clinicName, const std::vector<std::string>& roles,
         const std::string& restrictionReason)
        : m_id(id)
        , m_email(email)
        , m_authToken(authToken)
        , m_tenantId(tenantId)
        , m_clinicName(clinicName)
        , m_roles(roles)
        , m_restrictionReason(restrictionReason)
    {
    }
    virtual ~User() = default;

    const std::string& getId() const { return m_id; }
    const std::string& getEmail() const { return m_email; }
    /// The access token sent as bearer token; never logged.
    const std::string& getAuthToken() const { return m_authToken; }
    const std::string& getTenantId() const { return m_tenantId; }
    const std::string& getClinicName() const { return m_clinicName; }
    const std::vector<std::string>& getRoles() const { return m_roles; }
    const std::string& getRestrictionReason() const { return m_restrictionReason; }

private:
    std::string m_id;
    std::string m_email;
    std::string m_authToken;
    std::string m_tenantId;
    std::string m_clinicName;
    std::vector<std::string> m_roles;
    std::string m_restrictionReason;
};
