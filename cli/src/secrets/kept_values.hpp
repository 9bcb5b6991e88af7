#pragma once

#include <string_view>

namespace vesk {

// Values that stand where a secret may stand and are kept as written, since they show no secret:
// a reference to one kept elsewhere in any shell's or tool's form ("$DB_PASS", "${TOKEN}",
// "$(pass show x)", "%GITHUB_TOKEN%", "{{ vault_db_password }}", openssl's "env:NAME",
// "file:path", "fd:3" and "stdin"), and an obvious placeholder ("<token>", "YOUR_API_KEY",
// "xxxx…", "...", "changeme", an issuer's prefix cut short "sk-..." or filled "hf_xxx", "%(TOKEN)s",
// "(hidden)"), an authentication scheme's word alone ("Bearer"), a printf directive ("%s"), a
// boolean or an empty value's word ("true", "null", "~"), a YAML tag ("!vault"), a type ("str",
// "string | undefined"), a type with a kept default ("Optional[str] = None"), an expression of
// code that reads a secret from elsewhere ("os.environ[\"X\"]", "ENV.fetch(\"X\")",
// "settings.SECRET_KEY") and prose ("via", "ver gestor de contraseñas"). Quotes around the value
// are looked through.
bool kept_as_written(std::string_view value);

// A file's path or name rather than its contents: "./certs/server.key", "~/.pgpass",
// "config/settings.yml", "cosign.pub".
bool names_a_file(std::string_view value);

// Public material that looks random: an SSH public key's body, a minisign or signify public key,
// the base64 body of a public key or certificate (DER whose first member is a sequence), base64
// of a JSON object, and the publishable keys of the issuers that give them ("pk_live_",
// Mapbox's "pk.").
bool public_material(std::string_view token);

// The word before a value names it as public ("peer", "--public", "pubkey", "fingerprint",
// "sha256sum"): what follows is kept whatever it looks like.
bool names_public_material(std::string_view word);

}  // namespace vesk
