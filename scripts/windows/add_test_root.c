/* Adds a PEM certificate to the machine's trusted roots of the wine prefix
 * the Windows tests run in (never of a real Windows machine: the test CA
 * of a test run, whose key is thrown away with it).
 *
 *   wine add_test_root.exe ca.crt */
#include <windows.h>
#include <wincrypt.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: add_test_root CERT.pem\n");
    return 2;
  }
  FILE* f = fopen(argv[1], "rb");
  if (!f) {
    fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  static char pem[65536];
  const size_t n = fread(pem, 1, sizeof pem - 1, f);
  fclose(f);
  static BYTE der[65536];
  DWORD der_len = sizeof der;
  if (!CryptStringToBinaryA(pem, (DWORD)n, CRYPT_STRING_BASE64HEADER, der, &der_len, NULL, NULL)) {
    fprintf(stderr, "%s: no PEM certificate (%lu)\n", argv[1], GetLastError());
    return 1;
  }
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (!store) {
    fprintf(stderr, "cannot open the Root store (%lu)\n", GetLastError());
    return 1;
  }
  const BOOL ok = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, der_len,
                                                   CERT_STORE_ADD_REPLACE_EXISTING, NULL);
  if (!ok) fprintf(stderr, "cannot add the certificate (%lu)\n", GetLastError());
  CertCloseStore(store, 0);
  return ok ? 0 : 1;
}
