#include "crypto/rsa_test_util.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

namespace kcertadm::testing {

BigNum FromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  const std::string padded = hex.size() % 2 ? "0" + hex : hex;
  for (std::size_t i = 0; i < padded.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(padded.substr(i, 2), nullptr, 16)));
  return BigNum::FromBytes(bytes.data(), bytes.size());
}

std::string BytesToHex(const std::uint8_t* data, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

std::string ToHex(const BigNum& x) {
  if (x.IsZero()) return "0";
  const SecureBytes bytes = x.ToBytes();
  std::string hex = BytesToHex(bytes.data(), bytes.size());
  return hex[0] == '0' ? hex.substr(1) : hex;
}

void Lcg::Fill(std::uint8_t* out, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    out[i] = static_cast<std::uint8_t>(state_ >> 56);
  }
}

const RsaKeyMaterial& TestKey(std::uint32_t bits) {
  static std::mutex mutex;
  static std::map<std::uint32_t, std::unique_ptr<RsaKeyMaterial>> keys;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = keys[bits];
  if (!slot) {
    slot = std::make_unique<RsaKeyMaterial>();
    Lcg lcg(1000 + bits);
    GenerateRsaKey(bits, BigNum(65537), lcg.AsRandomFill(), nullptr, slot.get());
  }
  return *slot;
}

namespace {

void AppendLength(std::vector<std::uint8_t>* out, std::size_t length) {
  if (length < 128) {
    out->push_back(static_cast<std::uint8_t>(length));
    return;
  }
  std::vector<std::uint8_t> bytes;
  for (; length; length >>= 8) bytes.insert(bytes.begin(), length & 0xFF);
  out->push_back(static_cast<std::uint8_t>(0x80 | bytes.size()));
  out->insert(out->end(), bytes.begin(), bytes.end());
}

void AppendInteger(std::vector<std::uint8_t>* out, const BigNum& value) {
  SecureBytes bytes = value.ToBytes();
  if (bytes.empty() || bytes[0] & 0x80) bytes.insert(bytes.begin(), 0);
  out->push_back(0x02);
  AppendLength(out, bytes.size());
  out->insert(out->end(), bytes.begin(), bytes.end());
}

std::string Base64(const std::vector<std::uint8_t>& data) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    std::uint32_t v = data[i] << 16;
    if (i + 1 < data.size()) v |= data[i + 1] << 8;
    if (i + 2 < data.size()) v |= data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < data.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> RsaPrivateKeyDer(const RsaKeyMaterial& key) {
  std::vector<std::uint8_t> body;
  AppendInteger(&body, BigNum());
  for (const BigNum* part : {&key.modulus, &key.public_exponent, &key.private_exponent,
                             &key.prime1, &key.prime2, &key.exponent1, &key.exponent2,
                             &key.coefficient})
    AppendInteger(&body, *part);
  std::vector<std::uint8_t> der = {0x30};
  AppendLength(&der, body.size());
  der.insert(der.end(), body.begin(), body.end());
  return der;
}

std::string RsaPrivateKeyPem(const RsaKeyMaterial& key) {
  const std::string b64 = Base64(RsaPrivateKeyDer(key));
  std::string pem = "-----BEGIN RSA PRIVATE KEY-----\n";
  for (std::size_t i = 0; i < b64.size(); i += 64) pem += b64.substr(i, 64) + "\n";
  return pem + "-----END RSA PRIVATE KEY-----\n";
}

int RunCommand(const std::string& command) { return std::system(command.c_str()); }

std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/kcertadm_" +
         std::to_string(getpid()) + "_" + name;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), data.size());
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kcertadm::testing
