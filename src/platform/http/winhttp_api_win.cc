/*
 * Builds the tables of WinHTTP and Crypt32 function pointers through which the transport calls
 * Windows. Each table is filled by a lambda that initialises a function-local static, so the first
 * caller loads the DLL, concurrent first callers wait, and later ones get the same constant
 * object. A failed load is kept as well and not tried again. Nothing is thrown for a missing DLL
 * or function: it shows in `error` or `ok`, which has to be looked at before a pointer is called.
 */
#include "platform/http/winhttp_api_win.h"

#include "platform/http/winhttp_failure.h"
#include "platform/shared_library.h"

namespace vt::platform::http {
namespace {

// F is deduced from the table field, so the cast takes its signature from there. Nothing checks
// that `name` belongs to that field: a mismatched pair compiles and calls the wrong function. A
// missing symbol leaves the field null and returns false.
template <class F>
bool Resolve(SharedLibrary lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(SharedLibrarySymbol(lib, name));
  return fn != nullptr;
}

// The failure classification is written without Windows' headers; its
// numbers are the ones these headers define.
namespace code = winhttp_code;
// A number that differs from the Windows headers stops the build here, instead of letting a
// failure be classified wrongly at run time.
static_assert(code::kTimeout == ERROR_WINHTTP_TIMEOUT);
static_assert(code::kInternalError == ERROR_WINHTTP_INTERNAL_ERROR);
static_assert(code::kInvalidUrl == ERROR_WINHTTP_INVALID_URL);
static_assert(code::kUnrecognizedScheme == ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
static_assert(code::kNameNotResolved == ERROR_WINHTTP_NAME_NOT_RESOLVED);
static_assert(code::kOperationCancelled == ERROR_WINHTTP_OPERATION_CANCELLED);
static_assert(code::kCannotConnect == ERROR_WINHTTP_CANNOT_CONNECT);
static_assert(code::kConnectionError == ERROR_WINHTTP_CONNECTION_ERROR);
static_assert(code::kSecureCertDateInvalid == ERROR_WINHTTP_SECURE_CERT_DATE_INVALID);
static_assert(code::kSecureCertCnInvalid == ERROR_WINHTTP_SECURE_CERT_CN_INVALID);
static_assert(code::kSecureInvalidCa == ERROR_WINHTTP_SECURE_INVALID_CA);
static_assert(code::kSecureCertRevFailed == ERROR_WINHTTP_SECURE_CERT_REV_FAILED);
static_assert(code::kInvalidServerResponse == ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
static_assert(code::kSecureChannelError == ERROR_WINHTTP_SECURE_CHANNEL_ERROR);
static_assert(code::kSecureInvalidCert == ERROR_WINHTTP_SECURE_INVALID_CERT);
static_assert(code::kSecureCertRevoked == ERROR_WINHTTP_SECURE_CERT_REVOKED);
static_assert(code::kSecureFailure == ERROR_WINHTTP_SECURE_FAILURE);
static_assert(code::kSecureCertWrongUsage == ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE);
static_assert(code::kSecureFailureProxy == ERROR_WINHTTP_SECURE_FAILURE_PROXY);
static_assert(code::kSystemTimeout == ERROR_TIMEOUT);
static_assert(code::kSocketTimedOut == WSAETIMEDOUT);
static_assert(code::kSocketConnectionAborted == WSAECONNABORTED);
static_assert(code::kSocketConnectionReset == WSAECONNRESET);
// These are bits of one mask, not separate codes: a single secure-failure report can carry several
// of them.
static_assert(code::kFlagCertRevFailed == WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED);
static_assert(code::kFlagInvalidCert == WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT);
static_assert(code::kFlagCertRevoked == WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED);
static_assert(code::kFlagInvalidCa == WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA);
static_assert(code::kFlagCertCnInvalid == WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID);
static_assert(code::kFlagCertDateInvalid == WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID);
static_assert(code::kFlagCertWrongUsage == WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE);
// The CERT_E_ and TRUST_E_ values are signed HRESULTs and negative, whereas a chain policy status
// carries its error as a DWORD. The cast compares the unsigned form: CERT_E_UNTRUSTEDROOT is
// 0x800B0109, not -2146762487.
static_assert(code::kPolicyUntrustedRoot == static_cast<DWORD>(CERT_E_UNTRUSTEDROOT));
static_assert(code::kPolicyChaining == static_cast<DWORD>(CERT_E_CHAINING));
static_assert(code::kPolicyCnNoMatch == static_cast<DWORD>(CERT_E_CN_NO_MATCH));
static_assert(code::kPolicyUntrustedCa == static_cast<DWORD>(CERT_E_UNTRUSTEDCA));
static_assert(code::kPolicyCertSignature == static_cast<DWORD>(TRUST_E_CERT_SIGNATURE));

}  // namespace

const LoadedWinHttp& WinHttp() {
  static const LoadedWinHttp loaded = [] {
    LoadedWinHttp l;
    // The pointers are good only while the DLL stays loaded, so it must not be unloaded once the
    // table has been handed out.
    auto lib = OpenSharedLibrary("winhttp.dll");
    if (!lib) {
      l.error = lib.error().message;
      return l;
    }
    WinHttpApi& a = l.api;
    // The chain stops at the first missing name. If WinHttpConnect were absent, Open would be set,
    // while Connect and the fields after it would be null. A new field of the table needs its own
    // line here, or it stays null with no error.
    const bool ok = Resolve(*lib, "WinHttpOpen", a.Open) &&
                    Resolve(*lib, "WinHttpConnect", a.Connect) &&
                    Resolve(*lib, "WinHttpOpenRequest", a.OpenRequest) &&
                    Resolve(*lib, "WinHttpSetOption", a.SetOption) &&
                    Resolve(*lib, "WinHttpQueryOption", a.QueryOption) &&
                    Resolve(*lib, "WinHttpSetTimeouts", a.SetTimeouts) &&
                    Resolve(*lib, "WinHttpSetStatusCallback", a.SetStatusCallback) &&
                    Resolve(*lib, "WinHttpAddRequestHeaders", a.AddRequestHeaders) &&
                    Resolve(*lib, "WinHttpSendRequest", a.SendRequest) &&
                    Resolve(*lib, "WinHttpReceiveResponse", a.ReceiveResponse) &&
                    Resolve(*lib, "WinHttpQueryHeaders", a.QueryHeaders) &&
                    Resolve(*lib, "WinHttpQueryDataAvailable", a.QueryDataAvailable) &&
                    Resolve(*lib, "WinHttpReadData", a.ReadData) &&
                    Resolve(*lib, "WinHttpCloseHandle", a.CloseHandle);
    // Pointers found before the gap remain set, so a non-null field does not prove the table
    // usable; an empty `error` does.
    if (!ok) l.error = "winhttp.dll lacks an entry point this program needs";
    return l;
  }();
  return loaded;
}

const Crypt32Api& Crypt32() {
  static const Crypt32Api loaded = [] {
    Crypt32Api a;
    auto lib = OpenSharedLibrary("crypt32.dll");
    // No reason is kept here, only `ok` left false. CheckCertificate then refuses the certificate,
    // while SslPolicyResult returns 0.
    if (!lib) return a;
    a.ok = Resolve(*lib, "CertGetCertificateChain", a.GetCertificateChain) &&
           Resolve(*lib, "CertVerifyCertificateChainPolicy", a.VerifyCertificateChainPolicy) &&
           Resolve(*lib, "CertFreeCertificateChain", a.FreeCertificateChain) &&
           Resolve(*lib, "CertFreeCertificateContext", a.FreeCertificateContext) &&
           Resolve(*lib, "CertGetPublicKeyLength", a.GetPublicKeyLength) &&
           Resolve(*lib, "CertFindExtension", a.FindExtension) &&
           Resolve(*lib, "CryptDecodeObjectEx", a.DecodeObjectEx);
    return a;
  }();
  return loaded;
}

}  // namespace vt::platform::http
