// Key files read and written: what this library writes reads back, the
// password forms, and hostile files refused for the right reason.
#include "keyfile/key_file.h"

#include <gtest/gtest.h>

#include "armour/base64.h"
#include "asn1/asn1.h"
#include "cert/der_util.h"
#include "keyfile/key_file_cipher.h"
#include "keyfile/rsa_key_check.h"

namespace kcertadm {
namespace {

using test::Cat;
using test::Tlv;
using test_support::Hex;

std::string DataText(const std::string& name) {
  return test_support::ReadFileText(std::string(KCERTADM_TEST_DATA_DIR) + "/cert/" + name);
}
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The 1024-bit test key (RSA PRIVATE KEY) and its self-signed certificate.
const std::string kKeyAndCertificate = DataText("vector_key.pem") + DataText("vector_ca.pem");

KeyFileContents ReadOrFail(const Bytes& file, std::string_view password) {
  KeyFileContents contents;
  EXPECT_EQ(ReadKeyFile(file, password, contents), KeyFileStatus::kOk);
  return contents;
}

std::string Armour(const std::string& label, const Bytes& der) {
  Asn1Item text{nullptr, 0};
  EXPECT_GT(Base64EncodeItem(der.data(), static_cast<std::int32_t>(der.size()), &text), 0);
  std::string out =
      "-----BEGIN " + label + "-----\n" +
      std::string(reinterpret_cast<char*>(text.data), static_cast<std::size_t>(text.length)) +
      "\n-----END " + label + "-----\n";
  DerFree(&text);
  return out;
}

KeyFileStatus StatusOf(const Bytes& file, std::string_view password = "pw") {
  KeyFileContents contents;
  return ReadKeyFile(file, password, contents);
}

TEST(KeyFile, ReadsAPlainPemKeyWithItsCertificate) {
  const KeyFileContents contents = ReadOrFail(BytesOf(kKeyAndCertificate), "");
  ASSERT_TRUE(contents.key);
  EXPECT_TRUE(RsaPrivateNumbersConsistent(*contents.key));
  EXPECT_EQ(contents.certificates.size(), 1u);
}

// Both forms this library writes come back whole, and only under their password.
TEST(KeyFile, WhatIsWrittenReadsBack) {
  const KeyFileContents source = ReadOrFail(BytesOf(kKeyAndCertificate), "");
  ASSERT_TRUE(source.key);
  const Bytes chainCertificate = Hex("30 03 02 01 07");  // any bytes travel as a certificate
  const KeyFileExport contents{&*source.key, source.certificates[0], {chainCertificate}, "web"};
  Bytes pkcs12;
  SecureBytes pem;
  ASSERT_EQ(WritePkcs12KeyFile(contents, "pässword", pkcs12), KeyFileStatus::kOk);
  ASSERT_EQ(WritePemKeyFile(contents, "pässword", pem), KeyFileStatus::kOk);
  for (const Bytes& file : {pkcs12, Bytes(pem.begin(), pem.end())}) {
    const KeyFileContents back = ReadOrFail(file, "pässword");
    ASSERT_TRUE(back.key);
    EXPECT_TRUE(back.key->modulus == source.key->modulus && back.key->prime2 == source.key->prime2);
    EXPECT_EQ(back.certificates, (std::vector<Bytes>{source.certificates[0], chainCertificate}));
    EXPECT_EQ(StatusOf(file, "password"), KeyFileStatus::kWrongPassword);
    EXPECT_EQ(StatusOf(file, ""), KeyFileStatus::kWrongPassword);
  }
}

// A cut anywhere leaves no complete PKCS #12 file: every prefix is refused.
TEST(KeyFile, EveryCutOfAPkcs12FileIsRefused) {
  const KeyFileContents source = ReadOrFail(BytesOf(kKeyAndCertificate), "");
  ASSERT_TRUE(source.key);
  Bytes file;
  ASSERT_EQ(WritePkcs12KeyFile({&*source.key, source.certificates[0], {}, "web"}, "pw", file),
            KeyFileStatus::kOk);
  for (std::size_t length = 1; length < file.size(); ++length) {
    const KeyFileStatus status =
        StatusOf(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
    ASSERT_EQ(status, KeyFileStatus::kUnsupported) << "cut at " << length;
  }
  // A flipped bit anywhere in what the MAC covers shows as a failed MAC.
  Bytes flipped = file;
  flipped[file.size() / 2] ^= 1;
  EXPECT_EQ(StatusOf(flipped), KeyFileStatus::kWrongPassword);
}

// Parts of hostile files.
const Bytes kPbes2Oid = Tlv(0x06, Hex("2A864886F70D01050D"));
const Bytes kPbkdf2Oid = Tlv(0x06, Hex("2A864886F70D01050C"));
const Bytes kAes256Oid = Tlv(0x06, Hex("60864801650304012A"));
const Bytes kDesEde3CbcOid = Tlv(0x06, Hex("2A864886F70D0307"));
const Bytes kSalt = Tlv(0x04, Bytes(16, 0x5A));

Bytes Pbes2(const Bytes& iterations, const Bytes& scheme, const Bytes& keyLength = {}) {
  const Bytes kdf =
      Tlv(0x30, Cat({kPbkdf2Oid, Tlv(0x30, Cat({kSalt, Tlv(0x02, iterations), keyLength}))}));
  return Tlv(0x30, Cat({kPbes2Oid, Tlv(0x30, Cat({kdf, scheme}))}));
}
Bytes Aes256(std::size_t ivSize) {
  return Tlv(0x30, Cat({kAes256Oid, Tlv(0x04, Bytes(ivSize, 1))}));
}
Bytes EncryptedPem(const Bytes& algorithm, std::size_t cipherSize = 32) {
  return BytesOf(Armour("ENCRYPTED PRIVATE KEY",
                        Tlv(0x30, Cat({algorithm, Tlv(0x04, Bytes(cipherSize, 7))}))));
}
Bytes Pkcs12WithMac(const Bytes& version, const Bytes& digestOid, const Bytes& iterations) {
  const Bytes authSafe =
      Tlv(0x30, Cat({Tlv(0x06, Hex("2A864886F70D010701")), Tlv(0xA0, Tlv(0x04, Tlv(0x30, {})))}));
  const Bytes digestInfo =
      Tlv(0x30, Cat({Tlv(0x30, Cat({digestOid, Hex("0500")})), Tlv(0x04, Bytes(32, 0))}));
  const Bytes macData = Tlv(0x30, Cat({digestInfo, kSalt, Tlv(0x02, iterations)}));
  return Tlv(0x30, Cat({Tlv(0x02, version), authSafe, macData}));
}
const Bytes kSha256Oid = Tlv(0x06, Hex("608648016503040201"));

TEST(KeyFile, HostileFilesAreRefusedForTheirReason) {
  const Bytes huge = Hex("7FFFFFFF");
  const struct {
    const char* why;
    Bytes file;
    KeyFileStatus status;
  } kTests[] = {
      // An iteration count is refused before any of the work it asks for.
      {"PBKDF2 asks for 2^31 - 1 iterations", EncryptedPem(Pbes2(huge, Aes256(16))),
       KeyFileStatus::kTooManyIterations},
      {"PBKDF2 asks for one more than the bound", EncryptedPem(Pbes2(Hex("00989681"), Aes256(16))),
       KeyFileStatus::kTooManyIterations},
      {"a count of five octets", EncryptedPem(Pbes2(Hex("0100000000"), Aes256(16))),
       KeyFileStatus::kTooManyIterations},
      {"the MAC asks for 2^31 - 1 iterations", Pkcs12WithMac(Hex("03"), kSha256Oid, huge),
       KeyFileStatus::kTooManyIterations},
      {"no iterations", EncryptedPem(Pbes2(Hex("00"), Aes256(16))), KeyFileStatus::kUnsupported},
      {"a negative count", EncryptedPem(Pbes2(Hex("FF"), Aes256(16))), KeyFileStatus::kUnsupported},
      {"a cipher not read (DES-EDE3-CBC)",
       EncryptedPem(Pbes2(Hex("0800"), Tlv(0x30, Cat({kDesEde3CbcOid, Tlv(0x04, Bytes(8, 1))})))),
       KeyFileStatus::kUnsupported},
      {"an AES IV of 8 bytes", EncryptedPem(Pbes2(Hex("0800"), Aes256(8))),
       KeyFileStatus::kUnsupported},
      {"a key length that is not AES-256's",
       EncryptedPem(Pbes2(Hex("0800"), Aes256(16), Tlv(0x02, Hex("10")))),
       KeyFileStatus::kUnsupported},
      {"a ciphertext of no whole blocks", EncryptedPem(Pbes2(Hex("0800"), Aes256(16)), 33),
       KeyFileStatus::kUnsupported},
      {"PKCS #12 version 2", Pkcs12WithMac(Hex("02"), kSha256Oid, Hex("0800")),
       KeyFileStatus::kUnsupported},
      {"a MAC over MD5", Pkcs12WithMac(Hex("03"), Tlv(0x06, Hex("2A864886F70D0205")), Hex("01")),
       KeyFileStatus::kUnsupported},
      {"a MAC that does not verify", Pkcs12WithMac(Hex("03"), kSha256Oid, Hex("01")),
       KeyFileStatus::kWrongPassword},
      {"an elliptic-curve key",
       BytesOf("-----BEGIN EC PRIVATE KEY-----\nMAA=\n-----END EC PRIVATE KEY-----\n"),
       KeyFileStatus::kNotRsa},
      {"a PKCS #8 key of another algorithm (id-ecPublicKey)",
       BytesOf(Armour("PRIVATE KEY", Tlv(0x30, Cat({Tlv(0x02, Hex("00")),
                                                    Tlv(0x30, Tlv(0x06, Hex("2A8648CE3D0201"))),
                                                    Tlv(0x04, Tlv(0x30, {}))})))),
       KeyFileStatus::kNotRsa},
      {"the old OpenSSL encrypted PEM",
       BytesOf("-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: "
               "AES-128-CBC,00\n\nMAA=\n"
               "-----END RSA PRIVATE KEY-----\n"),
       KeyFileStatus::kUnsupported},
      {"a key block without its END line", BytesOf(kKeyAndCertificate.substr(0, 300)),
       KeyFileStatus::kUnsupported},
      {"no PEM block at all", BytesOf("just text\n"), KeyFileStatus::kUnsupported},
      {"certificates but no key", BytesOf(DataText("vector_ca.pem")), KeyFileStatus::kNoPrivateKey},
  };
  for (const auto& test : kTests) EXPECT_EQ(StatusOf(test.file), test.status) << test.why;
}

// Every number of the key is checked: a key with any one of them changed is refused.
TEST(RsaKeyCheck, EveryNumberCounts) {
  const KeyFileContents source = ReadOrFail(BytesOf(kKeyAndCertificate), "");
  ASSERT_TRUE(source.key);
  EXPECT_TRUE(RsaPrivateNumbersConsistent(*source.key));
  for (SecureBytes RsaPrivateNumbers::*number :
       {&RsaPrivateNumbers::modulus, &RsaPrivateNumbers::publicExponent,
        &RsaPrivateNumbers::privateExponent, &RsaPrivateNumbers::prime1, &RsaPrivateNumbers::prime2,
        &RsaPrivateNumbers::exponent1, &RsaPrivateNumbers::exponent2,
        &RsaPrivateNumbers::coefficient}) {
    RsaPrivateNumbers changed = *source.key;
    (changed.*number).back() ^= 2;
    EXPECT_FALSE(RsaPrivateNumbersConsistent(changed));
  }
}

TEST(KeyFileCipher, IterationCountsWithinTheBound) {
  const struct {
    const char* content;
    KeyFileStatus status;
    std::uint32_t iterations;
  } kTests[] = {
      {"01", KeyFileStatus::kOk, 1},
      {"0800", KeyFileStatus::kOk, 2048},
      {"00000800", KeyFileStatus::kOk, 2048},  // leading zeros are no larger number
      {"00989680", KeyFileStatus::kOk, kMaxKeyFileIterations},
      {"00989681", KeyFileStatus::kTooManyIterations, 0},
      {"00", KeyFileStatus::kUnsupported, 0},
      {"80", KeyFileStatus::kUnsupported, 0},
      {"", KeyFileStatus::kUnsupported, 0},
  };
  for (const auto& test : kTests) {
    const Bytes content = Hex(test.content);
    std::uint32_t iterations = 0;
    EXPECT_EQ(ReadIterationCount(content, iterations), test.status) << test.content;
    EXPECT_EQ(iterations, test.iterations) << test.content;
  }
}

TEST(KeyFileCipher, PasswordsAsBmpStrings) {
  const struct {
    std::string text;
    const char* bmp;
  } kTests[] = {
      {"", "0000"},
      {"ab", "006100620000"},
      {"\xC3\xA4", "00E40000"},              // ä
      {"\xF0\x9F\x94\x91", "D83DDD110000"},  // a key emoji: a surrogate pair
  };
  for (const auto& test : kTests) {
    std::optional<FilePassword> password = MakeFilePassword(test.text);
    ASSERT_TRUE(password);
    EXPECT_EQ(Bytes(password->bmp.begin(), password->bmp.end()), Hex(test.bmp)) << test.bmp;
  }
  EXPECT_FALSE(MakeFilePassword("\xC3"));  // cut UTF-8
}

}  // namespace
}  // namespace kcertadm
