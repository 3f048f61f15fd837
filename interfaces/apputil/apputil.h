#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/afx/CCommandLineInfo.h"
#include "platform/afx/CString.h"

namespace apputil {

// The library's error, raised by pointer: ReportError tells the user, Delete frees it.
class Exception {
public:
    explicit Exception(const char* message);
    virtual ~Exception();
    Exception(const Exception&) = delete;
    Exception& operator=(const Exception&) = delete;

    void ReportError();
    void Delete();
    const CString& GetMessage() const { return m_strMessage; }

private:
    CString m_strMessage;
};

// Keys of the process's command line: /Key, /Key:Value, -Key, -Key:Value, -Key=Value,
// --Key=Value; names ignore case; the last of a repeated key wins.
class CCommandLineInfoEx : public CCommandLineInfo {
public:
    CCommandLineInfoEx();
    ~CCommandLineInfoEx() override;
    void ParseParam(const char* param, BOOL bFlag, BOOL bLast) override;

    int DoesKeyExist(const char* key) const;
    CString GetKeyValue(const char* key) const;

private:
    struct Keys;
    std::unique_ptr<Keys> m_pKeys;
};

// True, and the key's value, when the process's command line has the key.
bool GetCommandLineArg(const char* key, CString& value);

// Where a connection goes: the data source, and who logs in.
class CConnectionDetails {
public:
    CConnectionDetails();
    CConnectionDetails(CString dataSource, CString userName, CString password, bool integratedSecurity);
    // The password is wiped when the details go or take another.
    CConnectionDetails(const CConnectionDetails&) = default;
    CConnectionDetails(CConnectionDetails&&) = default;
    CConnectionDetails& operator=(const CConnectionDetails& other);
    CConnectionDetails& operator=(CConnectionDetails&& other) noexcept;
    ~CConnectionDetails();

    // The text an engine connects with; it carries the password: never log or show it.
    CString GetConnectionString() const;
    CString GetDatabase() const;

    const CString& GetDataSourceName() const { return m_strDataSource; }
    const CString& GetUserName() const { return m_strUserName; }
    const CString& GetPassword() const { return m_strPassword; }
    bool IsIntegratedSecurity() const { return m_bIntegratedSecurity; }

private:
    CString m_strDataSource;
    CString m_strUserName;
    CString m_strPassword;
    bool m_bIntegratedSecurity = false;
};

// One data source of the product's configuration, read once per process.
class CDataSourceXML {
public:
    // Start-up's name holds for every later call with the empty name; with no earlier
    // call the empty name gives the default data source.
    static CDataSourceXML& Instance(const char* dataSourceName);

    CString GetDatabase() const;
    CString GetAdminUserName() const;
    CString GetAdminUserPassword() const;
    CString GetStandardUserName() const;
    CString GetStandardUserPassword() const;
    CString GetDataMiningUserName() const;
    CString GetDataMiningUserPassword() const;
    CString GetSQLAdminUserName() const;
    // The default application user's stored password value and password hash (26 hex
    // digits each) and salt (decimal); empty when the data source gives none.
    CString GetDefaultAppUserPassword() const;
    CString GetDefaultAppUserHash() const;
    CString GetDefaultAppUserSalt() const;
    // The data source's name as the configuration spells it.
    CString GetName() const;

    ~CDataSourceXML();
    CDataSourceXML(const CDataSourceXML&) = delete;
    CDataSourceXML& operator=(const CDataSourceXML&) = delete;

    struct Impl;

private:
    friend struct DataSourceAccess;
    explicit CDataSourceXML(std::shared_ptr<const Impl> pImpl);

    std::shared_ptr<const Impl> m_pImpl;
};

class XMLNode;

class XMLDocument {
public:
    XMLDocument();
    ~XMLDocument();
    XMLDocument(const XMLDocument&) = delete;
    XMLDocument& operator=(const XMLDocument&) = delete;

    // Refuses anything but a regular file of at most 256 MiB holding well-formed XML.
    bool OpenFile(const char* path);
    CString GetLastError() const;

    struct Impl;

private:
    friend class XMLNodeCollection;
    std::unique_ptr<Impl> m_pImpl;
    CString m_strLastError;
};

class XMLNode {
public:
    XMLNode() = default;
    void GetName(CString& name) const;
    void GetAttribute(const char* name, CString& value) const;
    // Every text and CDATA piece inside the element, joined in order, untrimmed.
    void GetText(CString& text) const;

    struct Handle;

private:
    friend class XMLNodeCollection;
    Handle* m_pNode = nullptr;
};

// The element children of a document's root element, or of an element; elements only.
class XMLNodeCollection {
public:
    explicit XMLNodeCollection(const XMLDocument& document);
    explicit XMLNodeCollection(const XMLNode& node);

    int GetCount() const;
    bool GetNext(XMLNode& node);

private:
    std::vector<XMLNode::Handle*> m_nodes;
    std::size_t m_nNext = 0;
};

// Copies at most n - 1 characters, stopping at a NUL, and always terminates dst.
char* strnzcpy(char* dst, const char* src, std::size_t n);

// Initialises COM on the calling thread for the guard's lifetime.
class InitialiseCOM {
public:
    InitialiseCOM();
    ~InitialiseCOM();
    InitialiseCOM(const InitialiseCOM&) = delete;
    InitialiseCOM& operator=(const InitialiseCOM&) = delete;
};

}  // namespace apputil
