// ImportKey and ExportKey with openssl and python cryptography as the other
// party: files they write come in, files we write open in them, and hostile
// or mistaken input leaves the key ring as it was.
#include <sys/stat.h>

#include "command_test_util.h"

namespace kcertadm {
namespace {

using namespace cmdtest;

class KeyImportExport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("openssl version >/dev/null") != 0) GTEST_SKIP() << "openssl is not installed";
    // A root, and a server key with a certificate the root issued.
    ASSERT_EQ(Run("openssl req -x509 -newkey rsa:2048 -nodes -subj '/CN=Peer Root/O=Peer' -days 30 "
                  "-keyout root.key -out root.crt"),
              0);
    ASSERT_EQ(Run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out server.key"),
              0);
    ASSERT_EQ(
        Run("openssl req -new -key server.key -subj '/CN=server.example/O=Peer' -out server.csr && "
            "openssl x509 -req -in server.csr -CA root.crt -CAkey root.key -set_serial 9 -days 10 "
            "-out server.crt"),
        0);
  }
  // Runs a command line in the test directory; its output goes to out.log.
  int Run(const std::string& line) {
    return Shell("cd " + dir_.path() + " && (" + line + ") >out.log 2>&1");
  }
  std::string Path(const std::string& name) const { return dir_ / name; }

  // A new key ring of its own key "own".
  std::string NewRing(const std::string& name) {
    const std::string ring = Path(name);
    EXPECT_EQ(RunCommand("CreateKeyFile", Ring(ring, "KeyName=own;CommonName=own;NoStashFile")),
              Ok(kMsgKeyFileCreated));
    return ring;
  }
  Outcome Import(const std::string& ring, const std::string& file,
                 const std::string& more = "FilePassword=pw") {
    return RunCommand("ImportKey",
                      Ring(ring, "CertReqFile=" + Path(file) + (more.empty() ? "" : ";" + more)));
  }
  Outcome Export(const std::string& ring, const std::string& file, const std::string& more) {
    return RunCommand("ExportKey", Ring(ring, "CertFile=" + Path(file) + ";" + more));
  }
  // The key of entry label signs a request that openssl verifies, and its public key is
  // server.key's.
  void ExpectKeyOfServer(const std::string& ring, const std::string& label) {
    ASSERT_EQ(RunCommand("CreateCertReq",
                         Ring(ring, "KeyName=" + label + ";CertReqFile=" + Path("check.arm"))),
              Ok(kMsgCertReqCreated));
    EXPECT_EQ(Run("openssl req -in check.arm -noout -verify && openssl req -in check.arm -noout "
                  "-pubkey >a.pub && "
                  "openssl pkey -in server.key -pubout >b.pub && cmp a.pub b.pub"),
              0)
        << ReadFileText(Path("out.log"));
  }
  bool OwnerOnly(const std::string& file) const {
    struct stat st {};
    return ::stat(Path(file).c_str(), &st) == 0 && (st.st_mode & 0777) == 0600;
  }

  TempDir dir_;
};

TEST_F(KeyImportExport, ImportsWhatPeersWrite) {
  const std::string python =
      std::string(kPython) +
      " -c \"from cryptography.hazmat.primitives.serialization import "
      "pkcs12, load_pem_private_key, BestAvailableEncryption as E; from cryptography import x509; "
      "r = lambda n: open(n, 'rb').read(); open('in.p12', "
      "'wb').write(pkcs12.serialize_key_and_certificates(b'py', "
      "load_pem_private_key(r('server.key'), None), "
      "x509.load_pem_x509_certificate(r('server.crt')), "
      "[x509.load_pem_x509_certificate(r('root.crt'))], E(b'pw')))\"";
  const struct {
    const char* why;
    std::string make;
    bool optional;
  } kTests[] = {
      {"openssl pkcs12, OpenSSL 3 defaults",
       "openssl pkcs12 -export -in server.crt -inkey server.key -certfile root.crt -passout "
       "pass:pw -out in.p12",
       false},
      {"openssl pkcs12 -legacy (triple-DES key, RC2-40 certificates, HMAC-SHA1)",
       "openssl pkcs12 -export -legacy -in server.crt -inkey server.key -certfile root.crt "
       "-passout pass:pw -out in.p12",
       true},
      {"openssl pkcs12 without MAC or encryption (a plain keyBag)",
       "openssl pkcs12 -export -nomac -keypbe NONE -certpbe NONE -in server.crt -inkey server.key "
       "-certfile root.crt "
       "-passout pass:pw -out in.p12",
       false},
      {"PKCS #8 with PBES2, AES-256-CBC",
       "openssl pkcs8 -topk8 -v2 aes-256-cbc -in server.key -passout pass:pw -out in.p12 && cat "
       "server.crt root.crt >>in.p12",
       false},
      {"PKCS #8 with AES-128-CBC and hmacWithSHA1",
       "openssl pkcs8 -topk8 -v2 aes-128-cbc -v2prf hmacWithSHA1 -in server.key -passout pass:pw "
       "-out in.p12 && "
       "cat root.crt server.crt >>in.p12",
       false},
      {"a plain PRIVATE KEY", "cat server.key server.crt root.crt >in.p12", false},
      {"a plain RSA PRIVATE KEY",
       "openssl rsa -in server.key -traditional -out in.p12 && cat server.crt root.crt >>in.p12",
       false},
      {"python cryptography's PKCS #12", python, true},
  };
  int n = 0;
  for (const auto& test : kTests) {
    SCOPED_TRACE(test.why);
    if (Run(test.make) != 0) {
      EXPECT_TRUE(test.optional) << ReadFileText(Path("out.log"));
      continue;
    }
    const std::string ring = NewRing("import" + std::to_string(++n) + ".kyr");
    ASSERT_EQ(Import(ring, "in.p12"), Ok(kMsgKeyImported));
    ExpectKeyOfServer(ring, "server.example");  // labelled by the certificate's common name
    // The root came along as a CA certificate, not trusted.
    const std::optional<KeyRingEntry> root = EntryOf(ring, "Peer Root");
    ASSERT_TRUE(root);
    EXPECT_TRUE(!root->HasPrivateKey() && !root->IsTrustedRoot());
  }
}

TEST_F(KeyImportExport, ExportsWhatPeersRead) {
  ASSERT_EQ(Run("openssl pkcs12 -export -in server.crt -inkey server.key -certfile root.crt "
                "-passout pass:pw "
                "-out in.p12"),
            0);
  const std::string ring = NewRing("ring.kyr");
  ASSERT_EQ(Import(ring, "in.p12", "FilePassword=pw;KeyName=web"), Ok(kMsgKeyImported));

  // A file others may read that the key file replaces is the owner's alone afterwards.
  ASSERT_EQ(Run("touch out.p12 && chmod 644 out.p12"), 0);
  ASSERT_EQ(Export(ring, "out.p12", "EntryLabel=web;FilePassword=exp pw"), Ok(kMsgKeyExported));
  EXPECT_TRUE(OwnerOnly("out.p12"));
  EXPECT_EQ(Run("openssl pkcs12 -info -in out.p12 -passin 'pass:exp pw' -noout"), 0);
  const std::string info = ReadFileText(Path("out.log"));
  EXPECT_NE(info.find("MAC: sha256"), std::string::npos) << info;
  EXPECT_NE(info.find("Shrouded Keybag: PBES2, PBKDF2, AES-256-CBC"), std::string::npos) << info;
  EXPECT_EQ(Run("openssl pkcs12 -in out.p12 -passin 'pass:exp pw' -nodes -nocerts | openssl pkey "
                "-check -noout && "
                "openssl pkcs12 -in out.p12 -passin 'pass:exp pw' -nodes -nocerts | openssl pkey "
                "-pubout >a.pub && "
                "openssl pkey -in server.key -pubout >b.pub && cmp a.pub b.pub"),
            0)
      << ReadFileText(Path("out.log"));
  if (HavePythonCryptography()) {
    // The key, its certificate, and the root found in the key ring by the issuer's name.
    EXPECT_EQ(Run(std::string(kPython) +
                  " -c \"from cryptography.hazmat.primitives.serialization import pkcs12, "
                  "load_pem_private_key; k, c, more = "
                  "pkcs12.load_key_and_certificates(open('out.p12', 'rb').read(), "
                  "b'exp pw'); s = load_pem_private_key(open('server.key', 'rb').read(), None); "
                  "assert k.private_numbers() == s.private_numbers(); "
                  "assert c.subject.rfc4514_string() == 'O=Peer,CN=server.example'; "
                  "assert [m.subject.rfc4514_string() for m in more] == ['O=Peer,CN=Peer Root']\""),
              0)
        << ReadFileText(Path("out.log"));
  }

  ASSERT_EQ(Export(ring, "out.pem", "EntryLabel=web;FilePassword=exp pw;PemKey"),
            Ok(kMsgKeyExported));
  EXPECT_TRUE(OwnerOnly("out.pem"));
  const std::string pem = ReadFileText(Path("out.pem"));
  EXPECT_EQ(pem.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----\n", 0), 0u);
  EXPECT_EQ(Run("test $(grep -c 'BEGIN CERTIFICATE' out.pem) -eq 2 && "
                "openssl pkey -in out.pem -passin 'pass:exp pw' -check -noout && "
                "openssl pkey -in out.pem -passin 'pass:exp pw' -pubout >a.pub && cmp a.pub b.pub"),
            0)
      << ReadFileText(Path("out.log"));
}

// Ring to file to ring: the key that comes back is the key that went out, in both forms.
TEST_F(KeyImportExport, RoundTripsThroughBothForms) {
  ASSERT_EQ(Run("cat server.key server.crt >in.pem"), 0);
  const std::string first = NewRing("first.kyr");
  ASSERT_EQ(Import(first, "in.pem", ""), Ok(kMsgKeyImported));
  for (const char* form : {"", ";PemKey"}) {
    SCOPED_TRACE(*form ? "PEM" : "PKCS #12");
    ASSERT_EQ(
        Export(first, "moved", std::string("EntryLabel=server.example;FilePassword=move") + form),
        Ok(kMsgKeyExported));
    const std::string second = NewRing(*form ? "second-pem.kyr" : "second-p12.kyr");
    ASSERT_EQ(Import(second, "moved", "FilePassword=move;KeyName=moved"), Ok(kMsgKeyImported));
    ExpectKeyOfServer(second, "moved");
  }
}

// A small EncryptedPrivateKeyInfo asking PBKDF2 for 2^31 - 1 iterations.
std::string KeyAskingTooManyIterations() {
  const Bytes kdf =
      test::Tlv(0x30, Cat({test::Tlv(0x06, Hex("2A864886F70D01050C")),
                           test::Tlv(0x30, Cat({test::Tlv(0x04, Bytes(16, 1)),
                                                test::Tlv(0x02, Hex("7FFFFFFF"))}))}));
  const Bytes scheme = test::Tlv(
      0x30, Cat({test::Tlv(0x06, Hex("60864801650304012A")), test::Tlv(0x04, Bytes(16, 2))}));
  const Bytes algorithm = test::Tlv(
      0x30, Cat({test::Tlv(0x06, Hex("2A864886F70D01050D")), test::Tlv(0x30, Cat({kdf, scheme}))}));
  const Bytes der = test::Tlv(0x30, Cat({algorithm, test::Tlv(0x04, Bytes(32, 3))}));
  Asn1Item text{nullptr, 0};
  Base64Encode(der.data(), static_cast<std::int32_t>(der.size()), &text);
  const std::string base64(reinterpret_cast<char*>(text.data),
                           static_cast<std::size_t>(text.length));
  std::free(text.data);
  return "-----BEGIN ENCRYPTED PRIVATE KEY-----\n" + base64 +
         "\n-----END ENCRYPTED PRIVATE KEY-----\n";
}

TEST_F(KeyImportExport, RefusalsLeaveTheKeyRingAsItWas) {
  ASSERT_EQ(Run("openssl pkcs12 -export -in server.crt -inkey server.key -certfile root.crt "
                "-passout pass:pw -out good.p12 && "
                "openssl pkcs8 -topk8 -v2 aes-256-cbc -in server.key -passout pass:pw -out enc.pem "
                "&& cat server.crt >>enc.pem && "
                "head -c 1000 good.p12 >cut.p12 && cp good.p12 tampered.p12 && "
                "printf '\\377' | dd of=tampered.p12 bs=1 seek=$(($(stat -c %s good.p12) - 1)) "
                "conv=notrunc && "
                "cat server.key >keyonly.pem && cat server.key root.crt >wrongcert.pem && "
                "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=ec "
                "-days 3 "
                "-keyout ec.key -out ec.crt && openssl pkcs12 -export -in ec.crt -inkey ec.key "
                "-passout pass:pw -out ec.p12 && "
                "openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=other -days 3 -keyout "
                "other.key -out other.crt && "
                "cat other.key other.crt >other.pem"),
            0)
      << ReadFileText(Path("out.log"));
  WriteFileText(Path("iterations.pem"), KeyAskingTooManyIterations());
  const std::string ring = NewRing("ring.kyr");
  ASSERT_EQ(Import(ring, "good.p12"), Ok(kMsgKeyImported));
  const auto import = [&](const std::string& file, const std::string& more = "FilePassword=pw") {
    return Ring(ring, "CertReqFile=" + Path(file) + (more.empty() ? "" : ";" + more));
  };
  const auto exportTo = [&](const std::string& more) {
    return Ring(ring, "CertFile=" + Path("x.p12") + ";" + more);
  };
  ExpectRefusals(
      {
          {"ImportKey", "a wrong password fails the MAC",
           import("good.p12", "FilePassword=wrong;KeyName=a"), kMsgKeyFileWrongPassword},
          {"ImportKey", "a wrong password does not decrypt the key",
           import("enc.pem", "FilePassword=wrong;KeyName=a"), kMsgKeyFileWrongPassword},
          {"ImportKey", "a changed byte fails the MAC",
           import("tampered.p12", "FilePassword=pw;KeyName=a"), kMsgKeyFileWrongPassword},
          {"ImportKey", "a cut file", import("cut.p12", "FilePassword=pw;KeyName=a"),
           kMsgKeyFileUnsupported},
          {"ImportKey", "2^31 - 1 iterations are refused before any is done",
           import("iterations.pem"), kMsgKeyFileIterations},
          {"ImportKey", "an elliptic-curve key", import("ec.p12"), kMsgUnsupportedKeyType},
          {"ImportKey", "a key without its certificate", import("keyonly.pem", "KeyName=a"),
           kMsgKeyFileNoCertificate},
          {"ImportKey", "a key with another key's certificate",
           import("wrongcert.pem", "KeyName=a"), kMsgKeyFileNoCertificate},
          {"ImportKey", "the label is taken", import("other.pem", "KeyName=own"), kMsgLabelExists},
          {"ImportKey", "the key is in the key ring already",
           import("good.p12", "FilePassword=pw;KeyName=again"), kMsgPublicKeyInKeyEntry},
          {"ImportKey", "the key file is the key ring", Ring(ring, "CertReqFile=" + ring),
           kMsgRequestFileIsKeyFile},
          {"ExportKey", "no file password", exportTo("EntryLabel=own"), kMsgNoFilePassword},
          {"ExportKey", "an empty file password", exportTo("EntryLabel=own;FilePassword="),
           kMsgNoFilePassword},
          {"ExportKey", "a certificate entry holds no key",
           exportTo("EntryLabel=Peer Root;FilePassword=x"), kMsgNoPrivateKeyEntry},
          {"ExportKey", "no such entry", exportTo("EntryLabel=none;FilePassword=x"),
           kMsgNoSuchEntry},
          {"ExportKey", "the output is the key ring",
           Ring(ring, "EntryLabel=own;FilePassword=x;CertFile=" + ring), kMsgCertFileCreateFailed},
      },
      {ring});
  EXPECT_FALSE(FileExists(Path("x.p12")));
}

}  // namespace
}  // namespace kcertadm
