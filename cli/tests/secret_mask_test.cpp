#include "secrets/secret_mask.hpp"
#include "secrets/secret_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      {"ssh://git@host/r and https://a:b@c", "ssh://git@host/r and https://***@c"},  // a user alone is no secret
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
      // A name counts when one of its parts ends with a secret word; a word inside a part
      // ("TOKENIZERS", "AUTHOR") does not, nor a name that refers to the secret ("_FILE").
      {"MONKEY=1 TOKENIZERS_PARALLELISM=false GIT_AUTHOR_NAME=me make",
       "MONKEY=*** TOKENIZERS_PARALLELISM=false GIT_AUTHOR_NAME=me make"},
      {"PASSWORD_FILE=/run/pw accessToken=t1 make", "PASSWORD_FILE=/run/pw accessToken=*** make"},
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
      {"ssh -o StrictHostKeyChecking=no h; gh auth login --with-token < t",
       "ssh -o StrictHostKeyChecking=no h; gh auth login --with-token < t"},
      {"rsync -avu src/ dst/", "rsync -avu src/ dst/"},
      {"curl -d '{\"name\":\"x\",\"id\":2}' h", "curl -d '{\"name\":\"x\",\"id\":2}' h"},
      {"tool --key-file k.pem --token-path /run/t", "tool --key-file k.pem --token-path /run/t"},
      // An option whose name starts with "u", a URL without credentials, a search's pattern, a
      // placeholder, and names whose secret word names an identifier, a page or a user.
      {"app --geheimnis Gh4x --segreto=Sg5y --lykilor\xC3\xB0 Ly6z && API_SCHLUESSEL=As7w ./run",
       "app --geheimnis *** --segreto=*** --lykilor\xC3\xB0 *** && API_SCHLUESSEL=*** ./run"},
      {"java -jar flyway.jar -url=jdbc:postgresql://db.internal/shop -user=app migrate", nullptr},
      {"redis-cli -u redis://redis.internal:6379 info", nullptr},
      {"redis-cli -u redis://default:Rk3s9Pw0@redis.internal:6379 info", "redis-cli -u redis://***@redis.internal:6379 info"},
      {"grep -rn \"password=\" config/ && grep -rn \"Authorization: Bearer\" src/", nullptr},
      {"export OPENAI_API_KEY=sk-... GITHUB_TOKEN=ghp_\xE2\x80\xA6", nullptr},
      {"mvn sonar:sonar -Dsonar.projectKey=shop -Dsonar.token=Sq9vKt2Lm", "mvn sonar:sonar -Dsonar.projectKey=shop -Dsonar.token=***"},
      {"curl 'https://api.example.com/v1/items?page_token=2&access_token=Ab3d'",
       "curl 'https://api.example.com/v1/items?page_token=2&access_token=***'"},
      {"kubectl create secret generic db --from-literal=username=app --from-literal=password=Kp2w",
       "kubectl create secret generic db --from-literal=username=app --from-literal=password=***"},
      // Nothing secret: unchanged, other bytes included.
      {"vesk git status", "vesk git status"},
      {"", ""},
      {"vesk caf\xC3\xA9 \xFF\xFE.rs", "vesk caf\xC3\xA9 \xFF\xFE.rs"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_secrets(c.command), c.masked ? c.masked : c.command) << c.command;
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

TEST(MaskSecrets, MasksValuesWithSpacesWholeAndKeepsTheQuoting) {
  struct Case {
    const char* command;
    const char* masked;
  };
  const Case cases[] = {
      {"curl -d 'password=correct horse battery staple' h", "curl -d 'password=***' h"},
      {"curl -d 'user=me&password=a b c&x=1' h", "curl -d 'user=me&password=***&x=1' h"},
      {"mysql --password 'a b c' db", "mysql --password *** db"},
      {"curl -u 'admin:pass phrase' h", "curl -u *** h"},
      {"DB_PASSWORD='a b c' ./migrate", "DB_PASSWORD=*** ./migrate"},
      {"tool --token=\"a b\" x", "tool --token=*** x"},
      {"psql \"host=db password='a b' user=u\"", "psql \"host=db password=*** user=u\""},
      // A value around which only part was quoted keeps a quoting the shell reads back.
      {"run --api-key=a' 'b", "run --api-key=***"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_secrets(c.command), c.masked) << c.command;
}

// A heredoc's lines are the standard input of the command they feed, whatever its form: "<<-"
// with tabs, a quoted delimiter, a delimiter that never comes, two on one line.
TEST(MaskSecrets, AHeredocFeedingACommandThatReadsASecretIsMaskedWhole) {
  struct Case {
    const char* command;
    const char* masked;
  };
  const Case cases[] = {
      {"sudo -S true <<-END\n\tHdSecret1\n\tEND\nls", "sudo -S true <<-END\n***\n\tEND\nls"},
      {"docker login --password-stdin r.example <<'EOF'\nHdSecret2", "docker login --password-stdin r.example <<'EOF'\n***"},
      {"cat <<A <<B | sudo -S true\nHdSecret3\nA\nHdSecret4\nB", "cat <<A <<B | sudo -S true\n***\nA\n***\nB"},
      // Data for a command that reads no secret stays.
      {"cat <<EOF > notes.md\nlogin with the password from the vault\nEOF\nls", nullptr},
      {"psql -h db <<SQL\nselect 1;\nSQL", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_secrets(c.command), c.masked ? c.masked : c.command) << c.command;
}

TEST(MaskSecrets, MasksThePasswordOptionsOfCommonPrograms) {
  struct Case {
    const char* command;
    const char* masked;
  };
  const Case cases[] = {
      {"twine upload -u __token__ -p s3 dist/*", "twine upload -u __token__ -p *** dist/*"},
      {"htpasswd -b .htpasswd alice s3", "htpasswd -b .htpasswd alice ***"},
      {"htpasswd -nbB alice s3", "htpasswd -nbB alice ***"},
      {"htpasswd -c .htpasswd alice", "htpasswd -c .htpasswd alice"},
      {"zip -r -P s3 out.zip dir", "zip -r -P *** out.zip dir"},
      {"openssl enc -aes-256-cbc -k s3 -in a", "openssl enc -aes-256-cbc -k *** -in a"},
      {"openssl pkcs12 -export -passout pass:s3 -in c", "openssl pkcs12 -export -passout *** -in c"},
      {"ssh-keygen -t ed25519 -N s3 -f k", "ssh-keygen -t ed25519 -N *** -f k"},
      {"keytool -genkey -storepass s3 -keypass s4", "keytool -genkey -storepass *** -keypass ***"},
      {"redis-cli -a s3 ping", "redis-cli -a *** ping"},
      {"mysql -uroot -ps3 shop && mysql -p shop", "mysql -uroot -p*** shop && mysql -p shop"},
      {"docker login -u me -p s3 reg", "docker login -u me -p *** reg"},
      {"mvn deploy -Drepo.password=s3 -Dsonar.login=s4 -Dskip=true",
       "mvn deploy -Drepo.password=*** -Dsonar.login=*** -Dskip=true"},
      // The same letters for other programs, or before another command, are left alone.
      {"ssh -p 2222 h; zip -r out.zip -P", "ssh -p 2222 h; zip -r out.zip -P"},
      {"unzip -l a.zip && grep -N x -k y f", "unzip -l a.zip && grep -N x -k y f"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_secrets(c.command), c.masked) << c.command;
}

TEST(MaskSecrets, ANameNamesASecretByTheEndOfOneOfItsParts) {
  const char* const secret[] = {"DB_PASSWORD", "PGPASSWORD", "MYSQL_PWD", "accessToken", "X-Api-Key",
                                "Proxy-Authorization", "SECRET_KEY_BASE", "GOOGLE_CREDENTIALS",
                                "aws_secret_access_key", "oauth", "TOKEN2", "MyAPIKey", "session_id",
                                "DB_PASSWORD_PROD", "api_key_v2", "--geheimnis", "--segreto", "--lykilor\xC3\xB0",
                                "API_SCHLUESSEL", "api_key", "primaryKey"};
  const char* const not_secret[] = {"TOKENIZERS_PARALLELISM", "GIT_AUTHOR_NAME", "max_tokens", "sort_keys",
                                    "PASSWORD_FILE", "KEY_NAME", "credential.helper", "SSH_ASKPASS", "PWD",
                                    "OLDPWD", "keyboard", "StrictHostKeyChecking", "AUTH_URL", "", "_",
                                    "sonar.projectKey", "page_token", "nextPageToken", "nextToken", "partition_key"};
  for (const char* name : secret) EXPECT_TRUE(names_a_secret(name)) << name;
  for (const char* name : not_secret) EXPECT_FALSE(names_a_secret(name)) << name;
}

TEST(MaskSecrets, MasksTheCredentialsOfEachProgramInItsOwnSpelling) {
  struct Case {
    const char* command;
    const char* masked;
  };
  const Case cases[] = {
      {"cqlsh db -u cassandra -p s3", "cqlsh db -u cassandra -p ***"},
      {"smbclient //fs/s -U admin%s3 -c ls", "smbclient //fs/s -U *** -c ls"},
      {"smbclient //fs/s -Uadmin%s3", "smbclient //fs/s -U***"},
      {"lftp -u ftpuser,s3 host", "lftp -u *** host"},
      {"cargo login s3 && cargo login --registry r s4", "cargo login *** && cargo login --registry r ***"},
      {"set -gx DB_PASSWORD s3 s4; set -x PATH a b", "set -gx DB_PASSWORD *** ***; set -x PATH a b"},
      {"composer config -g http-basic.h alice s3", "composer config -g http-basic.h alice ***"},
      {"composer config gitlab-token.h s3", "composer config gitlab-token.h ***"},
      {"gh secret set K --body s3 --repo o/r", "gh secret set K --body *** --repo o/r"},
      {"gh secret set K --body=s3; gh secret set K -bs4", "gh secret set K --body=***; gh secret set K -b***"},
      {"htpasswd -b -C 10 f alice s3", "htpasswd -b -C 10 f alice ***"},
      {"mount -o username=u,password=s3 //h/s /m", "mount -o username=u,password=*** //h/s /m"},
      {"bundle config set --global gems.example.com bot:Bx7qPw2", "bundle config set --global gems.example.com bot:***"},
      {"bundle config gems.example.com Gf4kTok && bundle config set --local path vendor/bundle",
       "bundle config gems.example.com *** && bundle config set --local path vendor/bundle"},
      {"jq -n --arg password Dp4g*k.z --arg user app '{u: $user, p: $password}'",
       "jq -n --arg password *** --arg user app '{u: $user, p: $password}'"},
      {"sed -i 's/^DB_PASSWORD=.*/DB_PASSWORD=sA9Q0Nk/' .env", "sed -i 's/^DB_PASSWORD=.*/DB_PASSWORD=***/' .env"},
      {"sed -e 's|API_TOKEN=old1|API_TOKEN=new2|;s/a/b/' f", "sed -e 's|API_TOKEN=***|API_TOKEN=***|;s/a/b/' f"},
      {"sed -i \"s/^API_KEY=.*/API_KEY=$NEW_KEY/\" .env", nullptr},
      // printf: the argument that fills a secret's place in the format, not the format.
      {"printf 'DB_PASSWORD=%s\\n' 3NQTCmyv >> .env", "printf 'DB_PASSWORD=%s\\n' *** >> .env"},
      {"printf '%s=%s\\n' user app && printf 'user=%s token=%s\\n' app Tk9x app Tk8y",
       "printf '%s=%s\\n' user app && printf 'user=%s token=%s\\n' app *** app ***"},
      {"printf \"protocol=https\\nhost=h\\nusername=bot\\npassword=WiBZ%PWL1\\n\" | git credential approve",
       "printf \"protocol=https\\nhost=h\\nusername=bot\\npassword=***\\n\" | git credential approve"},
      // expect: what is sent to a prompt that asks for a password.
      {"expect -c 'spawn ssh a@h; expect \"*assword:\"; send \"Wg3Yzz\\r\"; expect \"$ \"; send \"ls\\r\"'",
       "expect -c 'spawn ssh a@h; expect \"*assword:\"; send \"***\\r\"; expect \"$ \"; send \"ls\\r\"'"},
      {"expect -c 'spawn sudo -k id; expect {\"Password\" {send \"Sd8q\\n\"}}'",
       "expect -c 'spawn sudo -k id; expect {\"Password\" {send \"***\\n\"}}'"},
      // A command line quoted inside an argument is read as one, its quoting kept.
      {"curl -d \"mysql -u root -ps3 shop\" h", "curl -d \"mysql -u root -p*** shop\" h"},
      {"ssh h \"bash -c 'zip -P s3 o.zip a'\"", "ssh h \"bash -c 'zip -P *** o.zip a'\""},
      // The same words where they take no secret.
      {"cargo login --help; lftp -u ftpuser host; smbclient -U admin //fs/s",
       "cargo login --help; lftp -u ftpuser host; smbclient -U admin //fs/s"},
      {"gh secret set DEPLOY_KEY < key.txt; composer config http-basic.h alice",
       "gh secret set DEPLOY_KEY < key.txt; composer config http-basic.h alice"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_secrets(c.command), c.masked ? c.masked : c.command) << c.command;
}

TEST(MaskSecrets, MasksUrlsConfigLinesKeysAndRandomValues) {
  struct Case {
    const char* command;
    const char* masked;
  };
  const Case cases[] = {
      {"curl 'https://b.s3.amazonaws.com/f?X-Amz-Date=1&X-Amz-Signature=abc123&x=1'",
       "curl 'https://b.s3.amazonaws.com/f?X-Amz-Date=1&X-Amz-Signature=***&x=1'"},
      {"az x --url 'https://a.blob.core.windows.net/c?sv=2022&sig=a%2Bb'",
       "az x --url 'https://a.blob.core.windows.net/c?sv=2022&sig=***'"},
      {"curl https://hooks.slack.com/services/T0/B0/abcdef", "curl https://hooks.slack.com/services/***"},
      {"curl https://discord.com/api/webhooks/12/abc-def", "curl https://discord.com/api/webhooks/12/***"},
      {"curl https://api.telegram.org/bot12345678:abc/sendMessage",
       "curl https://api.telegram.org/bot***/sendMessage"},
      {"open 'https://app/cb?code=abc&state=1'", "open 'https://app/cb?code=***&state=1'"},
      {"aws_secret_access_key = abc def\nregion = eu-west-1", "aws_secret_access_key = ***\nregion = eu-west-1"},
      {"machine h login me password s3\nmachine g", "machine h login me password ***\nmachine g"},
      {"machine h\n  login me\n  password s3\n", "machine h\n  login me\n  password ***\n"},
      {"password reset flow", "password reset flow"},
      {"-----BEGIN RSA PRIVATE KEY-----\nMIIEabc\ndef\n-----END RSA PRIVATE KEY-----\nok",
       "-----BEGIN RSA PRIVATE KEY-----***-----END RSA PRIVATE KEY-----\nok"},
      {"key: -----BEGIN PRIVATE KEY-----\nMIIEcut", "key: ***"},
      // A random value alone, or after a word naming a secret; hashes, paths and words are not.
      {"aws configure list wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY9", "aws configure list ***"},
      {"vault write auth/x secret_id 7fQ2xLk9PzR4mWb8Tn", "vault write auth/x secret_id ***"},
      {"git show 3f2a9c1d0e8b7a6f5e4d3c2b1a0f9e8d7c6b5a49 -- src/Main2Window/ViewModel",
       "git show 3f2a9c1d0e8b7a6f5e4d3c2b1a0f9e8d7c6b5a49 -- src/Main2Window/ViewModel"},
      {"the key Rotation2024Schedule is due", "the key Rotation2024Schedule is due"},
      // A password holding "#" or "@"; issuers' shapes that only their format gives away.
      {"git clone https://u:a#b@c@github.com/o/r.git", "git clone https://***@github.com/o/r.git"},
      {"curl https://chat.example.com/hooks/wbbr4qmw2wxfogo4mvn4a4wfhy",
       "curl https://chat.example.com/hooks/***"},
      {":rubygems_api_key: x1\n---", ":rubygems_api_key: ***\n---"},
      {"curl -H 'Authorization: Bot abc' h", "curl -H 'Authorization: Bot ***' h"},
      // Connection strings and literals in code: a DSN's password, a "PWD=" field, a header in a
      // dict, the argument that is the password of a call that makes a user.
      {"DSN=\"app:Sun2004!S6@tcp(db.internal:3306)/shop\" go run .", "DSN=\"app:***@tcp(db.internal:3306)/shop\" go run ."},
      {"isql -k \"DSN=shop;UID=sa;PWD=Pa55.K5xB\" && isql -k \"DSN=a;PWD={p;w d};X=1\"",
       "isql -k \"DSN=shop;UID=sa;PWD=***\" && isql -k \"DSN=a;PWD=***;X=1\""},
      {"python -c \"get(u, headers={'Authorization': 'Bearer Fx04_L', 'Accept': 'json'})\"",
       "python -c \"get(u, headers={'Authorization': 'Bearer ***', 'Accept': 'json'})\""},
      {"./manage.py shell -c \"User.objects.create_superuser('admin', 'a@b.c', 'Hu10*4Y')\"",
       "./manage.py shell -c \"User.objects.create_superuser('admin', 'a@b.c', ***)\""},
      {"./manage.py shell -c \"User.objects.create_user('bob', 'b@b.c')\"",
       "./manage.py shell -c \"User.objects.create_user('bob', 'b@b.c')\""},
      // Data that is random to the eye: integrity hashes, IPFS ids, base64 of text or a file.
      {"npm ci --integrity sha512-v2kDEe57lecTulaDIuNTPy3Ry4gLGJ6Z1O3vE1krgXZNrsQ+LFTGHVxVjcXPs17Lhb==",
       "npm ci --integrity sha512-v2kDEe57lecTulaDIuNTPy3Ry4gLGJ6Z1O3vE1krgXZNrsQ+LFTGHVxVjcXPs17Lhb=="},
      {"echo iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==",
       "echo iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=="},
      {"echo cGFzc3dvcmQxMjM0NTY3ODkwYWJjZGVmZ2hpams0NTY3ODkw", "echo ***"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_secrets(c.command), c.masked) << c.command;
}

// Only a literal is a secret: an expression, a reference, a placeholder, a type, a boolean or a
// sentence where a value may stand is kept, and so are the words and operators around it. Code
// and tool output as text.
TEST(MaskSecrets, KeepsWhatIsNoLiteralValue) {
  const char* const kept[] = {
      "date -u +%Y-%m-%dT%H:%M:%SZ",
      "token := os.Getenv(\"TOKEN\")",
      "headers = {\"Authorization\": f\"Bearer {token}\"}",
      "--- PASS: TestTokenRefresh (0.01s)",
      "WARNING! Using --password via the CLI is insecure. Use --password-stdin.",
      "ERROR 1045 (28000): Access denied for user 'root'@'localhost' (using password: YES)",
      "token: \"%(TOKEN)s\"",
      "api_key: null",
      "Token: (hidden)",
      "# set HF_TOKEN=hf_xxx before running",
      "enable_token_auth=true",
      "always-auth=true",
      "password = os.environ[\"DB_PASSWORD\"]",
      "config.secret_key_base = ENV.fetch(\"SECRET_KEY_BASE\")",
      "token = jwt.encode(payload, settings.SECRET_KEY, algorithm=\"HS256\")",
      "password: str = Field(min_length=12)",
      "private readonly apiKey: string;",
      "contrase\xC3\xB1a: ver gestor de contrase\xC3\xB1as",
      "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C: \xD1\x81\xD0\xBC. \xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB5\xD0\xB4\xD0\xB6\xD0\xB5\xD1\x80",
      "\xE5\xAF\x86\xE7\xA0\x81: \xE8\xAF\xB7\xE5\x9C\xA8\xE4\xBF\x9D\xE9\x99\xA9\xE5\xBA\x93\xE4\xB8\xAD\xE6\x9F\xA5\xE7\x9C\x8B",
      "psql -P pager=off -c 'select 1'",
      "password: !vault |",
      "Password: must be at least 12 characters",
      "self.password = password",
      "this.token = token;",
      "const token = process.env.GITHUB_TOKEN;",
      "api_key = os.getenv(\"API_KEY\", \"\")",
      "kubectl logs -p pod-7f9cD2 && patch -p1 < x.diff && mkdir -p src/Foo2",
      "const headers = { Authorization: `Bearer ${token}` };",
      "headers: { Authorization: \"Bearer \" + token }",
      "password: ~\ntoken: TODO\nsecret: REPLACE_ME\napi_key: \"\"",
      "password=os.environ.get('DB_PASSWORD')",
      "password: Optional[str] = None",
      "password: string | undefined;",
      "auth_token = None  # set later",
  };
  for (const char* line : kept) EXPECT_EQ(mask_secrets(line), line);
}

TEST(MaskSecrets, MasksLiteralsOfCodeAndClientsNamedOrMistyped) {
  struct Case {
    const char* command;
    const char* masked;
  };
  const Case cases[] = {
      {"private static final String DB_PASSWORD = \"K9pCpSlaCmevL6oamG\";", "private static final String DB_PASSWORD = ***;"},
      {"const DB_PASSWORD: &str = \"K9pCpSlaCmevL6oamG\";", "const DB_PASSWORD: &str = ***;"},
      {"sqlplus app/S3cretPw1x@//db:1521/ORCL", "sqlplus app/***@//db:1521/ORCL"},
      {"mycli -u root -pHunterGathererX shop", "mycli -u root -p*** shop"},
      // A program or its command mistyped by one slip, where the value has a password's shape.
      {"shpass -p zfbkcs-escqib-7821 ssh h", "shpass -p *** ssh h"},
      {"mysl -u deploy -pvEx6uAxxLJye. shop", "mysl -u deploy -p*** shop"},
      {"redis-clli -a rzBjGHhr6KrnmJtV7y ping", "redis-clli -a *** ping"},
      {"docker logn -u acme -p Rk7vQ2mX9pLz4Tw8 r", "docker logn -u acme -p *** r"},
      {"mmycli -u root -pHunterGathererX shop", "mmycli -u root -p*** shop"},
      {"lfftp -u ftpuser,Zq7vHid3 h && htttp -a u:Zq7vHid4 https://h/", "lfftp -u *** h && htttp -a *** https://h/"},
      {"ecoh Zq7vHid5 | dockr login -u me --password-stdin", "ecoh *** | dockr login -u me --password-stdin"},
      {"gh secrt set K --body Zq7vHid6; kubeclt create secret generic x --from-literal=pw=Zq7vHid7",
       "gh secrt set K --body ***; kubeclt create secret generic x --from-literal=pw=***"},
      {"ssh h 'mysl -uroot -pZq7vHid8 shop' && sqlpuls app/Zq7vHid9@db", "ssh h 'mysl -uroot -p*** shop' && sqlpuls app/***@db"},
      // A password told in a sentence is still one.
      {"password: see Zq7vHid1 in the vault", "password: ***"},
      // A number, a path or a program of its own one slip away is not taken for one.
      {"shpass -p 2222 ssh h; scp -P 2222 f h:; mysl -pshop", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_secrets(c.command), c.masked ? c.masked : c.command) << c.command;
}

TEST(MaskSecrets, MasksACommandLineWordByWordBeforeJoiningIt) {
  struct Case {
    std::vector<std::string> words;
    const char* line;
  };
  const Case cases[] = {
      {{"vesk", "infra", "curl", "--password", "a b c", "h"}, "vesk infra curl --password *** h"},
      {{"vesk", "infra", "curl", "-u", "admin:pass phrase", "h"}, "vesk infra curl -u *** h"},
      {{"vesk", "infra", "curl", "-d", "password=a b&x=1", "h"}, "vesk infra curl -d 'password=***&x=1' h"},
      {{"vesk", "infra", "curl", "-H", "Authorization: Bearer a b"}, "vesk infra curl -H 'Authorization: Bearer ***'"},
      {{"vesk", "git", "log", "--", "it's", ""}, "vesk git log -- 'it'\\''s' ''"},
      {{"vesk", "lint", "eslint", "."}, "vesk lint eslint ."},
      // Shown as typed: a pattern a shell would expand keeps its quotes; a mask stands bare.
      {{"vesk", "file", "find", ".", "-name", "*.py"}, "vesk file find . -name '*.py'"},
      {{"vesk", "file", "rg", "a?b", "[x]", "~/s", "$HOME"}, "vesk file rg 'a?b' '[x]' '~/s' '$HOME'"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_command_line(c.words), c.line) << c.line;
}

}  // namespace
}  // namespace vesk
