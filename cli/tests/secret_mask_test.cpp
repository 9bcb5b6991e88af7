#include "analytics/secret_mask.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(MaskSecrets, MasksCredentialsAndKeepsTheRest) {
  struct Case {
    const char* command;
    const char* masked;
  };
  const Case cases[] = {
      // URL user-info, with or without a password, up to the last "@" of the authority.
      {"git clone https://user:token@host/o/r.git", "git clone https://***@host/o/r.git"},
      {"curl http://u:p@ss@example.com:8080/a@b", "curl http://***@example.com:8080/a@b"},
      {"ssh://git@host/r and https://a:b@c", "ssh://***@host/r and https://***@c"},
      {"git clone git@github.com:o/r.git", "git clone git@github.com:o/r.git"},
      {"see https://example.com/x?y=@z", "see https://example.com/x?y=@z"},
      // -u user:pass in its spellings; -u without a colon is some other option.
      {"curl -u user:pass https://x", "curl -u *** https://x"},
      {"curl -uuser:pass https://x", "curl -u*** https://x"},
      {"curl --user 'me:p w' https://x", "curl --user *** https://x"},
      {"curl --user=me:pw x", "curl --user=*** x"},
      {"git push -u origin main", "git push -u origin main"},
      {"sort -u file", "sort -u file"},
      // Secret-carrying long options, with "=" or the next word.
      {"mysql --password=hunter2 db", "mysql --password=*** db"},
      {"tool --api-key \"a b\" --github-token t1 --x", "tool --api-key *** --github-token *** --x"},
      {"gh auth status --show-token --hostname h", "gh auth status --show-token --hostname h"},
      {"tool --password-file /run/pw", "tool --password-file /run/pw"},
      // Credential headers keep their scheme word.
      {"curl -H 'Authorization: Bearer abc.def' x", "curl -H 'Authorization: Bearer ***' x"},
      {"curl -H \"authorization: token ghp_1\" x", "curl -H \"authorization: token ***\" x"},
      {"curl -H Authorization:secret x", "curl -H Authorization:*** x"},
      {"curl -H 'X-Api-Key: k1' -H 'Private-Token: t2' -H 'Accept: json'",
       "curl -H 'X-Api-Key: ***' -H 'Private-Token: ***' -H 'Accept: json'"},
      {"git -c http.extraHeader=\"Proxy-Authorization: Basic Zm9v\" fetch",
       "git -c http.extraHeader=\"Proxy-Authorization: Basic ***\" fetch"},
      // Assignments to secret names, and secrets in query strings.
      {"GITHUB_TOKEN=ghp_x gh pr list", "GITHUB_TOKEN=*** gh pr list"},
      {"export AWS_SECRET_ACCESS_KEY='a b'; aws s3 ls",
       "export AWS_SECRET_ACCESS_KEY=***; aws s3 ls"},
      {"env OPENAI_API_KEY=sk-1 DB_PASSWORD=pw MY_SECRET=s run",
       "env OPENAI_API_KEY=*** DB_PASSWORD=*** MY_SECRET=*** run"},
      {"curl 'https://x/api?access_token=abc&page=2'",
       "curl 'https://x/api?access_token=***&page=2'"},
      // Any name containing a secret word counts; names without one are left alone.
      {"MONKEY=1 TOKENIZER=2 make", "MONKEY=*** TOKENIZER=*** make"},
      {"CC=gcc MAKEFLAGS=-j4 LANG=C make", "CC=gcc MAKEFLAGS=-j4 LANG=C make"},
      // Tokens known by their shape, wherever they stand.
      {"echo ghp_FAKEa1b2c3d4e5f6a7b8c9d0e1f2 | gh auth login --with-token",
       "echo *** | gh auth login --with-token"},
      {"fatal: auth failed for github_pat_11ABCDEFG0123456789_abcdefXYZ\nglpat-abcdefghij0123456789",
       "fatal: auth failed for ***\n***"},
      {"SLACK=xoxb-1234-5678-abcdefghij ./notify", "SLACK=*** ./notify"},
      {"llm sk-proj-abcdefghijklmnopqrstuvwxyz sk-ABCDEFGHIJKLMNOPQRSTUVWXYZ012345",
       "llm *** ***"},
      {"aws configure set aws_access_key_id AKIAIOSFODNN7EXAMPLE", "aws configure set aws_access_key_id ***"},
      {"git checkout sk-learn-feature-branch-name && gh pr view ghp_short",
       "git checkout sk-learn-feature-branch-name && gh pr view ghp_short"},
      {"cat mydisk-abcdefghijklmnopqrstuvwxyz0123456789ab", "cat mydisk-abcdefghijklmnopqrstuvwxyz0123456789ab"},
      // Options and words that only look like the forms above.
      {"git log --author=me --grep=fix", "git log --author=me --grep=fix"},
      {"ssh -p 2222 host && mkdir -p a/b", "ssh -p 2222 host && mkdir -p a/b"},
      {"rsync -avu src/ dst/", "rsync -avu src/ dst/"},
      {"curl -d '{\"name\":\"x\",\"id\":2}' h", "curl -d '{\"name\":\"x\",\"id\":2}' h"},
      {"tool --key-file k.pem --token-path /run/t", "tool --key-file k.pem --token-path /run/t"},
      // Nothing secret: unchanged, other bytes included.
      {"vesk git status", "vesk git status"},
      {"", ""},
      {"vesk caf\xC3\xA9 \xFF\xFE.rs", "vesk caf\xC3\xA9 \xFF\xFE.rs"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_secrets(c.command), c.masked) << c.command;
}

TEST(MaskSecrets, MasksTheCredentialsOfHttpClients) {
  struct Case {
    const char* command;
    const char* masked;
  };
  const Case cases[] = {
      {"vesk infra curl -u alice:s3cr3t http://h/", "vesk infra curl -u *** http://h/"},
      {"vesk infra curl --proxy-user bob:pw -U carol:pw2 http://h/",
       "vesk infra curl --proxy-user *** -U *** http://h/"},
      {"vesk infra wget --user=alice --password=s3cr3t http://h/",
       "vesk infra wget --user=alice --password=*** http://h/"},
      {"vesk infra wget --http-password=s3cr3t --proxy-password s4 http://h/",
       "vesk infra wget --http-password=*** --proxy-password *** http://h/"},
      {"vesk infra curl http://alice:s3cr3t@h/x", "vesk infra curl http://***@h/x"},
      {"vesk infra curl -H Cookie: sid=abc; theme=dark http://h/",
       "vesk infra curl -H Cookie: *** http://h/"},
      {"vesk infra wget --header=Authorization: Bearer t0k http://h/",
       "vesk infra wget --header=Authorization: Bearer *** http://h/"},
      {"vesk infra wget --header=Cookie: sid=abc http://h/",
       "vesk infra wget --header=Cookie: *** http://h/"},
      {"vesk infra curl -H Proxy-Authorization: Basic YWxpY2U= http://h/",
       "vesk infra curl -H Proxy-Authorization: Basic *** http://h/"},
      {"vesk pkg npm install --//registry.example/:_authToken=npm_x1",
       "vesk pkg npm install --//registry.example/:_authToken=***"},
      {"vesk pkg pip install -U requests", "vesk pkg pip install -U requests"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_secrets(c.command), c.masked) << c.command;
}

}  // namespace
}  // namespace vesk
