// The TLS side of the loopback servers on Linux: cpp-httplib's TLS server
// in this process, answering through the plain server's routes.

#include <httplib.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <fstream>

#include "platform/http/testing/loopback_server.h"

namespace vt::platform::http::testing {
namespace {

// Runs cpp-httplib's TLS server on a thread of its own and turns each request into this library's
// Request, hands it to `answer_`, and copies the Response back. `answer_` is called on the
// server's threads, so whatever it touches must bear concurrent calls and outlive this object.
class InProcessTls final : public TlsFront {
 public:
  InProcessTls(const Certificate& cert, std::function<bool(const Request&, Response&)> answer)
      : server_([cert](SSL_CTX& ctx) { return Configure(ctx, cert); }), answer_(std::move(answer)) {
    auto handler = [this](const httplib::Request& in, httplib::Response& out) {
      Request req{in.method, in.target, in.path, {}, in.body};
      for (const auto& [name, value] : in.headers) req.headers.emplace(name, value);
      Response res;
      answer_(req, res);
      out.status = res.status;
      // Content-Type is held back from the loop because set_content below writes that header
      // itself.
      const auto type = res.headers.find("Content-Type");
      for (auto it = res.headers.begin(); it != res.headers.end(); ++it) {
        if (it != type) out.set_header(it->first, it->second);
      }
      // An empty body with a Content-Type still goes through set_content, or the header would be
      // lost. A body without a type goes out as text/plain.
      if (!res.body.empty() || type != res.headers.end()) {
        out.set_content(res.body, type == res.headers.end() ? "text/plain" : type->second);
      }
    };
    // One catch-all handler for each method leaves the choice of route, and the 404 when none
    // fits, to `answer_`.
    for (auto add : {&httplib::Server::Get, &httplib::Server::Post, &httplib::Server::Put,
                     &httplib::Server::Patch, &httplib::Server::Delete}) {
      (server_.*add)(".*", handler);
    }
    // Clients keep their connections open; stopping waits this long for them.
    server_.set_keep_alive_timeout(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The port is bound before the thread starts, so `port_` is already set for Url(). The wait
    // below matters to the destructor: stop() has no effect on a server that is not yet running,
    // and join would then never return.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~InProcessTls() override {
    server_.stop();
    thread_.join();
  }
  std::string Url() const override { return "https://127.0.0.1:" + std::to_string(port_); }
  int port() const override { return port_; }

 private:
  // Any strength and, unless the certificate names one, any version: what
  // the server offers is the test's choice, what is refused the client's.
  static bool Configure(SSL_CTX& ctx, const Certificate& cert) {
    // 0 means that no version is pinned. "TLSv1.1" makes the minimum and maximum equal; an empty
    // protocol gives TLS 1.0 as the minimum and 0 as the maximum, which OpenSSL reads as the
    // highest it supports. Any other name fails the setup instead of silently offering every
    // version.
    int version = 0;
    if (cert.protocol == "TLSv1") version = TLS1_VERSION;
    if (cert.protocol == "TLSv1.1") version = TLS1_1_VERSION;
    if (!cert.protocol.empty() && version == 0) return false;
    // The security level has to drop first, since OpenSSL checks a certificate's key and digest
    // against it on loading and would refuse a weak one.
    return SSL_CTX_set_cipher_list(&ctx, "ALL:@SECLEVEL=0") == 1 &&
           SSL_CTX_set_min_proto_version(&ctx, version != 0 ? version : TLS1_VERSION) == 1 &&
           SSL_CTX_set_max_proto_version(&ctx, version) == 1 &&
           SSL_CTX_use_certificate_chain_file(&ctx, cert.cert_file.c_str()) == 1 &&
           SSL_CTX_use_PrivateKey_file(&ctx, cert.key_file.c_str(), SSL_FILETYPE_PEM) == 1;
  }

  httplib::SSLServer server_;
  std::function<bool(const Request&, Response&)> answer_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<TlsFront> StartTlsFront(const Certificate& cert,
                                        std::function<bool(const Request&, Response&)> answer,
                                        int /*plain_port*/) {
  return std::make_unique<InProcessTls>(cert, std::move(answer));
}

std::optional<std::string> TlsUnavailable() { return std::nullopt; }

std::optional<Certificate> MakeSelfSignedCertificate(const TempDir& dir, const std::string& name,
                                                     const std::string& san) {
  // The empty protocol leaves the version open; a test can set it on the returned value before
  // starting a server.
  Certificate c{dir.File(name + ".crt"), dir.File(name + ".key"), "", ""};
  const std::string cmd =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=vt-test -addext "
      "subjectAltName=" +
      san + " -keyout '" + c.key_file + "' -out '" + c.cert_file + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  return c;
}

namespace {

// The redirection is appended here, so callers pass the bare command. A missing openssl and a
// failed one look the same: false.
bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

std::optional<Certificate> MakeTestCa(const TempDir& dir, const std::string& name) {
  Certificate c{dir.File(name + ".crt"), dir.File(name + ".key"), "", ""};
  // `name` goes into the subject as well as the file names, so CAs made under different names can
  // be told apart as issuers.
  if (!Run("openssl req -x509 -newkey rsa:2048 -sha256 -nodes -days 2 -subj '/CN=" + name +
           " test CA' -addext basicConstraints=critical,CA:TRUE -addext "
           "keyUsage=critical,keyCertSign,cRLSign -keyout '" +
           c.key_file + "' -out '" + c.cert_file + "'")) {
    return std::nullopt;
  }
  return c;
}

std::optional<Certificate> IssueCertificate(const TempDir& dir, const Certificate& ca,
                                            const LeafSpec& leaf) {
  // Works in steps that pass files in `dir`: the extensions, then a new key with its signing
  // request, then the certificate signed with the key of `ca`. An intermediate made with `ca` set
  // can be passed back in as the issuer of the next leaf.
  Certificate c{dir.File(leaf.name + ".crt"), dir.File(leaf.name + ".key"), "", ""};
  const std::string csr = dir.File(leaf.name + ".csr");
  const std::string ext = dir.File(leaf.name + ".ext");
  {
    std::ofstream out(ext);
    // `usage` counts only for an end certificate; `san` is written for both kinds.
    if (leaf.ca) {
      out << "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n";
    } else {
      out << "basicConstraints=CA:FALSE\nextendedKeyUsage=" << leaf.usage << "\n";
    }
    if (!leaf.san.empty()) out << "subjectAltName=" << leaf.san << "\n";
    if (!out) return std::nullopt;
  }
  if (!Run("openssl req -newkey rsa:" + std::to_string(leaf.rsa_bits) + " -nodes -subj '/CN=" +
           leaf.subject_cn + "' -keyout '" + c.key_file + "' -out '" + csr + "'")) {
    return std::nullopt;
  }
  if (leaf.not_before.empty() && leaf.not_after.empty()) {
    if (!Run("openssl x509 -req -" + leaf.digest + " -in '" + csr + "' -CA '" + ca.cert_file +
             "' -CAkey '" + ca.key_file + "' -CAcreateserial -days 2 -extfile '" + ext +
             "' -out '" + c.cert_file + "'")) {
      return std::nullopt;
    }
    return c;
  }
  // Chosen dates need the ca command and its small database.
  const std::string db = dir.File(leaf.name + ".db");
  const std::string config = dir.File(leaf.name + ".cnf");
  {
    // The index must exist but may be empty, and the serial file holds the next number in hex.
    // These temporaries close at the end of their statements, so both files are complete before
    // openssl reads them.
    std::ofstream(db + ".index");
    std::ofstream(db + ".serial") << "1000\n";
    std::ofstream out(config);
    out << "[ca]\ndefault_ca=test\n[test]\ndatabase=" << db << ".index\nserial=" << db
        << ".serial\nnew_certs_dir=" << dir.path() << "\ndefault_md=" << leaf.digest
        << "\npolicy=any\nunique_subject=no\n[any]\ncommonName=supplied\n";
    if (!out) return std::nullopt;
  }
  // Without -batch the command would stop to ask for confirmation. -notext keeps the output to the
  // PEM block.
  if (!Run("openssl ca -batch -notext -config '" + config + "' -cert '" + ca.cert_file +
           "' -keyfile '" + ca.key_file + "' -in '" + csr + "' -out '" + c.cert_file +
           "' -extfile '" + ext + "' -startdate " + leaf.not_before + " -enddate " +
           leaf.not_after)) {
    return std::nullopt;
  }
  return c;
}

std::optional<Certificate> LoopbackCertificate(const TempDir& dir, Trust trust) {
  // Both kinds are made alike; the trust lies in whether the test hands cert_file to the client.
  // Separate file names let both live in one directory, and the IP entry matches the host in
  // InProcessTls::Url().
  return MakeSelfSignedCertificate(dir, trust == Trust::kNever ? "never" : "given", "IP:127.0.0.1");
}

}  // namespace vt::platform::http::testing
