// Every form of credential a command line carries, masked before vesk keeps it anywhere: each
// secret is looked for, byte for byte, in every file the runs left behind under HOME and the
// cache (analytics store read raw, hook audit log, cache), in the rules file `learn --generate`
// writes and in what learn, discover and stats print. Lines that hold no secret, though they
// hold the words secrets are named by, come out of all of these as they went in.

#include <cctype>
#include <cstdio>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "secrets/secret_mask.hpp"
#include "secrets/secret_words.hpp"
#include "cmd/learn/command_outline.hpp"
#include "cmd/learn/command_reach.hpp"
#include "cmd/learn/command_parts.hpp"
#include "secret_kept_text.hpp"
#include "secret_slips.hpp"
#include "shell_words.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::KeptText;
using testing::what_vesk_keeps;
using testing::words_of;

struct SecretForm {
  const char* command;
  const char* secret;
};

// Commands as an agent writes them; `secret` is the part that must never be kept.
constexpr SecretForm kForms[] = {
    // By option.
    {"curl -s --oauth2-bearer Zq7vSecret01 https://h/", "Zq7vSecret01"},
    {"curl -s --oauth2-bearer=Zq7vSecret02 https://h/", "Zq7vSecret02"},
    {"curl -su alice:Zq7vSecret03 https://h/", "Zq7vSecret03"},
    {"curl -u :Zq7vSecret04 https://h/", "Zq7vSecret04"},
    {"curl -u alice:Zq7vSecret05 https://h/", "Zq7vSecret05"},
    {"curl --user=alice:Zq7vSecret06 https://h/", "Zq7vSecret06"},
    {"curl --proxy-user bob:Zq7vSecret07 https://h/", "Zq7vSecret07"},
    {"mysql -uroot -pZq7vSecret08 shop", "Zq7vSecret08"},
    {"mysqldump -u root -p'Zq7vSecret09' shop", "Zq7vSecret09"},
    {"sshpass -p Zq7vSecret10 ssh host uptime", "Zq7vSecret10"},
    {"sshpass -pZq7vSecret11 ssh host", "Zq7vSecret11"},
    {"aws configure set aws_secret_access_key Zq7vSecret12", "Zq7vSecret12"},
    {"aws configure set default.aws_session_token Zq7vSecret13", "Zq7vSecret13"},
    {"mysql --password=Zq7vSecret14 db", "Zq7vSecret14"},
    {"tool --api-key Zq7vSecret15 --verbose", "Zq7vSecret15"},
    {"gh auth login --with-token Zq7vSecret16", "Zq7vSecret16"},
    {"docker login -u me -p Zq7vSecret17 registry.example", "Zq7vSecret17"},
    {"wget --http-password=Zq7vSecret18 https://h/", "Zq7vSecret18"},
    {"aws sts assume-role --secret-access-key Zq7vSecret19", "Zq7vSecret19"},
    {"npm config set //registry.npmjs.org/:_authToken Zq7vSecret20", "Zq7vSecret20"},
    {"npm config set //registry.npmjs.org/:_authToken=Zq7vSecret21", "Zq7vSecret21"},
    {"vault login -method=userpass username=me password=Zq7vSecret22", "Zq7vSecret22"},
    {"kubectl create secret generic db --from-literal=password=Zq7vSecret23", "Zq7vSecret23"},
    // By assignment to a name that carries a secret word.
    {"PGPASSWORD=Zq7vSecret24 psql -h db", "Zq7vSecret24"},
    {"MYSQL_PWD=Zq7vSecret25 mysql -u root", "Zq7vSecret25"},
    {"DB_PASS=Zq7vSecret26 ./migrate", "Zq7vSecret26"},
    {"GITHUB_TOKEN=Zq7vSecret27 gh pr list", "Zq7vSecret27"},
    {"export AWS_SECRET_ACCESS_KEY=Zq7vSecret28", "Zq7vSecret28"},
    {"OPENAI_API_KEY=Zq7vSecret29 python run.py", "Zq7vSecret29"},
    {"SECRET_KEY_BASE=Zq7vSecret30 rails s", "Zq7vSecret30"},
    {"AUTH=Zq7vSecret31 npm publish", "Zq7vSecret31"},
    {"export NPM_AUTH='Zq7vSecret32'", "Zq7vSecret32"},
    {"env DB_PWD=\"Zq7vSecret33\" app", "Zq7vSecret33"},
    {"TF_VAR_db_password=Zq7vSecret34 terraform apply", "Zq7vSecret34"},
    {"curl 'https://h/api?access_token=Zq7vSecret35&page=2'", "Zq7vSecret35"},
    {"curl -d 'client_secret=Zq7vSecret36&grant_type=x' https://h/", "Zq7vSecret36"},
    {"SESSION_COOKIE=Zq7vSecret37 ./bench", "Zq7vSecret37"},
    {"export GOOGLE_CREDENTIALS=Zq7vSecret38", "Zq7vSecret38"},
    // By header name.
    {"curl -H 'X-Auth: Zq7vSecret39' https://h/", "Zq7vSecret39"},
    {"curl -H \"Authorization: Bearer Zq7vSecret40\" https://h/", "Zq7vSecret40"},
    {"curl -H 'X-Api-Key: Zq7vSecret41' https://h/", "Zq7vSecret41"},
    {"curl -H 'Private-Token: Zq7vSecret42' https://h/", "Zq7vSecret42"},
    {"curl --header \"X-Vault-Token: Zq7vSecret43\" https://h/", "Zq7vSecret43"},
    {"curl -H 'Proxy-Authorization: Basic Zq7vSecret44' https://h/", "Zq7vSecret44"},
    {"curl -H 'Cookie: sid=Zq7vSecret45; theme=dark' https://h/", "Zq7vSecret45"},
    {"http POST https://h/ Authorization:Zq7vSecret46", "Zq7vSecret46"},
    {"git -c http.extraHeader=\"Authorization: Basic Zq7vSecret47\" fetch", "Zq7vSecret47"},
    // By JSON member name inside an argument.
    {"curl -d '{\"password\":\"Zq7vSecret48\"}' https://h/", "Zq7vSecret48"},
    {"curl --data \"{\\\"token\\\": \\\"Zq7vSecret49\\\"}\" https://h/", "Zq7vSecret49"},
    {"curl -d '{\"user\":\"a\",\"api_key\":\"Zq7vSecret50\"}' https://h/", "Zq7vSecret50"},
    {"curl -d '{\"Authorization\":\"Bearer Zq7vSecret51\"}' https://h/", "Zq7vSecret51"},
    {"curl -d '{\"refresh_token\": \"Zq7vSecret52\", \"x\": 1}' https://h/", "Zq7vSecret52"},
    {"curl -d '{\"pin_secret\":48151623}' https://h/", "48151623"},
    // In the user-info of a URL.
    {"git clone https://user:Zq7vSecret54@host/r.git", "Zq7vSecret54"},
    {"git remote add origin https://oauth2:Zq7vSecret55@gitlab.example/r.git", "Zq7vSecret55"},
    {"psql \"postgresql://app:Zq7vSecret56@db/app\"", "Zq7vSecret56"},
    {"pip install --index-url https://__token__:Zq7vSecret57@pypi.example/simple x", "Zq7vSecret57"},
    // By token shape, wherever it stands.
    {"stripe charges list --api sk_live_Zq7vSecret58abcdef", "sk_live_Zq7vSecret58abcdef"},
    {"echo npm_Zq7vSecret59abcdefghijklmnopqrstuvw > .token", "npm_Zq7vSecret59abcdefghijklmnopqrstuvw"},
    {"gcloud x AIzaSyZq7vSecret60abcdefghijklmnopqrstu", "AIzaSyZq7vSecret60abcdefghijklmnopqrstu"},
    {"jq -R . <<< eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJacTd2U2VjcmV0NjEifQ.c2lnbmF0dXJlNjE",
     "eyJzdWIiOiJacTd2U2VjcmV0NjEifQ"},
    {"aws s3 ls # ASIAZQ7VSECRET62ABCD", "ASIAZQ7VSECRET62ABCD"},
    {"aws configure list AKIAZQ7VSECRET63ABCD", "AKIAZQ7VSECRET63ABCD"},
    {"echo ghp_Zq7vSecret64abcdefghijklmnop | gh auth login", "ghp_Zq7vSecret64abcdefghijklmnop"},
    {"glab auth login --stdin glpat-Zq7vSecret65abcdefghij", "glpat-Zq7vSecret65abcdefghij"},
    {"notify xoxb-Zq7vSecret66-abcdefgh", "xoxb-Zq7vSecret66-abcdefgh"},
    {"llm -k sk-proj-Zq7vSecret67abcdefghijklmnop", "sk-proj-Zq7vSecret67abcdefghijklmnop"},
    {"claude -k sk-ant-Zq7vSecret68abcdefghijklmnop", "sk-ant-Zq7vSecret68abcdefghijklmnop"},
    {"gh api -H x github_pat_Zq7vSecret69_abcdefghijklmnop", "github_pat_Zq7vSecret69_abcdefghijklmnop"},
    // Token shapes of more issuers.
    {"glab auth login --stdin gldt-Wm4kHidden70abcdefghijkl", "gldt-Wm4kHidden70abcdefghijkl"},
    {"echo glrt-Wm4kHidden71abcdefghijkl | runner", "glrt-Wm4kHidden71abcdefghijkl"},
    {"trigger glptt-Wm4kHidden72abcdefghijkl", "glptt-Wm4kHidden72abcdefghijkl"},
    {"slack-cli xapp-1-Wm4kHidden73-abcdefgh", "xapp-1-Wm4kHidden73-abcdefgh"},
    {"stripe listen whsec_Wm4kHidden74abcdefghijklmn", "whsec_Wm4kHidden74abcdefghijklmn"},
    {"printf %s pypi-AgEIcHlwaS5vcmcWm4kHidden75abcdefghijklmnopq", "pypi-AgEIcHlwaS5vcmcWm4kHidden75abcdefghijklmnopq"},
    {"llm -m x sk-svcacct-Wm4kHidden76abcdefghijklmnop", "sk-svcacct-Wm4kHidden76abcdefghijklmnop"},
    {"echo ya29.Wm4kHidden77abcdefghijklmnop", "ya29.Wm4kHidden77abcdefghijklmnop"},
    {"huggingface-cli download x hf_Wm4kHidden78abcdefghijklmnopqrstuv", "hf_Wm4kHidden78abcdefghijklmnopqrstuv"},
    {"echo dop_v1_79797979abcdef0123456789abcdef0123456789", "dop_v1_79797979abcdef0123456789abcdef0123456789"},
    {"send SG.Wm4kHidden80abcdef.Wm4kHidden80ghijklmnop", "SG.Wm4kHidden80abcdef.Wm4kHidden80ghijklmnop"},
    {"shopify x shpat_81818181abcdef0123456789abcdef01", "shpat_81818181abcdef0123456789abcdef01"},
    {"twilio x SK82828282abcdef0123456789abcdef01", "SK82828282abcdef0123456789abcdef01"},
    {"bot MTAxWm4kHidden83abcdefgh.GWm4k8.Wm4kHidden83abcdefghijklmnopq", "Wm4kHidden83abcdefghijklmnopq"},
    {"vault status hvs.Wm4kHidden84abcdefghijklmnop", "hvs.Wm4kHidden84abcdefghijklmnop"},
    {"jira x ATATT3xFfGF0Wm4kHidden85abcdefghijklmnopqrstuvwxyz", "ATATT3xFfGF0Wm4kHidden85abcdefghijklmnopqrstuvwxyz"},
    {"databricks x dapi86868686abcdef0123456789abcdef01", "dapi86868686abcdef0123456789abcdef01"},
    {"printf '-----BEGIN OPENSSH PRIVATE KEY-----\\nb3BlbnNzaC1Wm4kHidden87\\n-----END OPENSSH PRIVATE KEY-----' > k",
     "b3BlbnNzaC1Wm4kHidden87"},
    {"SSH_KEY=\"-----BEGIN RSA PRIVATE KEY-----\nMIIEWm4kHidden88\n-----END RSA PRIVATE KEY-----\" ./deploy",
     "MIIEWm4kHidden88"},
    {"aws configure list wJalrXUtnFEMI/K7MDENG/bPxRfiCYWm4kHidden89Q", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYWm4kHidden89Q"},
    // URLs whose parameters or path are the secret.
    {"curl 'https://b.s3.amazonaws.com/f?X-Amz-Algorithm=A&X-Amz-Signature=Wm4kHidden90'", "Wm4kHidden90"},
    {"az storage blob download --url 'https://a.blob.core.windows.net/c/f?sv=2022&sig=Wm4kHidden91%3D'", "Wm4kHidden91"},
    {"curl -X POST https://hooks.slack.com/services/T0000/B0000/Wm4kHidden92", "Wm4kHidden92"},
    {"curl -d x https://discord.com/api/webhooks/123456/Wm4kHidden93", "Wm4kHidden93"},
    {"curl https://api.telegram.org/bot123456789:Wm4kHidden94abcdefghijklmnopqrstu/sendMessage", "Wm4kHidden94"},
    {"export SLACK_WEBHOOK=https://hooks.slack.com/services/T1/B1/Wm4kHidden95", "Wm4kHidden95"},
    {"export DISCORD_URL=https://discordapp.com/api/webhooks/42/Wm4kHidden96", "Wm4kHidden96"},
    {"gsutil cp 'https://storage.googleapis.com/b/o?X-Goog-Signature=Wm4kHidden97' .", "Wm4kHidden97"},
    {"open 'https://app/callback?code=Wm4kHidden98&state=x'", "Wm4kHidden98"},
    // Password options of common programs, Java properties, config text.
    {"twine upload -u __token__ -p Wm4kHidden99 dist/x.whl", "Wm4kHidden99"},
    {"htpasswd -b .htpasswd alice Wm4kHiddenA0", "Wm4kHiddenA0"},
    {"htpasswd -nb alice Wm4kHiddenA1", "Wm4kHiddenA1"},
    {"zip -P Wm4kHiddenA2 out.zip a.txt", "Wm4kHiddenA2"},
    {"openssl enc -aes-256-cbc -k Wm4kHiddenA3 -in a -out b", "Wm4kHiddenA3"},
    {"ssh-keygen -t ed25519 -N Wm4kHiddenA4 -f key", "Wm4kHiddenA4"},
    {"mvn deploy -Drepo.password=Wm4kHiddenA5", "Wm4kHiddenA5"},
    {"mvn sonar:sonar -Dsonar.login=Wm4kHiddenA6", "Wm4kHiddenA6"},
    {"printf 'aws_secret_access_key = Wm4kHiddenA7\\n' >> creds", "Wm4kHiddenA7"},
    {"echo 'machine h login me password Wm4kHiddenA8' >> .netrc", "Wm4kHiddenA8"},
    {"openssl pkcs12 -export -passout pass:Wm4kHiddenA9 -in c.pem", "Wm4kHiddenA9"},
    {"keytool -genkey -storepass Wm4kHiddenB0 -keystore k.jks", "Wm4kHiddenB0"},
    {"redis-cli -a Wm4kHiddenB1 ping", "Wm4kHiddenB1"},
    // Values with spaces, masked whole.
    {"curl -d 'password=correct horse Wm4kHiddenB2 staple' https://h/", "Wm4kHiddenB2"},
    {"mysql --password 'a b Wm4kHiddenB3' db", "Wm4kHiddenB3"},
    {"curl -u 'admin:pass phrase Wm4kHiddenB4' https://h/", "Wm4kHiddenB4"},
    {"DB_PASSWORD='a b Wm4kHiddenB5' ./migrate", "Wm4kHiddenB5"},
    {"tool --token=\"x y Wm4kHiddenB6\"", "Wm4kHiddenB6"},
    {"psql \"host=db user=app password='Wm4k HiddenB7'\"", "HiddenB7"},
    {"export AWS_SESSION_TOKEN=\"FwoGZXIvYXdz Wm4kHiddenB8\"", "Wm4kHiddenB8"},
    // Random values beside a word that names a secret; JSON members; a credential helper.
    {"vault write auth/x secret_id Wm4kHiddenB9Ab9XkLmN", "Wm4kHiddenB9Ab9XkLmN"},
    {"my-tool api key Wm4kHiddenC0Qw3RtY7uI", "Wm4kHiddenC0Qw3RtY7uI"},
    {"curl -d '{\"client_secret\": \"Wm4kHiddenC1\"}' https://h/", "Wm4kHiddenC1"},
    {"curl -d '{\"auth\":{\"password\":\"a b Wm4kHiddenC2\"}}' https://h/", "Wm4kHiddenC2"},
    {"docker run -e POSTGRES_PASSWORD=Wm4kHiddenC3 postgres", "Wm4kHiddenC3"},
    {"git -c credential.helper='!f() { echo password=Wm4kHiddenC4; }; f' push", "Wm4kHiddenC4"},
    // Options and positions of the programs that take them.
    {"cqlsh cass.internal -u cassandra -p 4bD%U-aMw3KxvfnLw4", "4bD%U-aMw3KxvfnLw4"},
    {"smbclient //fs1/share -U admin%Pq8xHidden01", "Pq8xHidden01"},
    {"smbclient //fs1/share -Uadmin%Pq8xHidden02 -c ls", "Pq8xHidden02"},
    {"rpcclient -U 'CORP\\admin%Pq8xHidden03' fs1", "Pq8xHidden03"},
    {"smbmap -H fs1 -u admin -p Pq8xHidden04", "Pq8xHidden04"},
    {"lftp -u ftpuser,Pq8xHidden05 ftp.example.org", "Pq8xHidden05"},
    {"cargo login Pq8xHidden06abcdef", "Pq8xHidden06abcdef"},
    {"cargo login --registry my-reg Pq8xHidden07", "Pq8xHidden07"},
    {"set -x DB_PASSWORD Pq8xHidden08", "Pq8xHidden08"},
    {"set -gx API_TOKEN 'a b Pq8xHidden09'", "Pq8xHidden09"},
    {"composer config http-basic.repo.example.org alice Pq8xHidden10", "Pq8xHidden10"},
    {"composer config --global --auth github-oauth.github.com Pq8xHidden11", "Pq8xHidden11"},
    {"composer config bitbucket-oauth.bitbucket.org key1 Pq8xHidden12", "Pq8xHidden12"},
    {"gh secret set DEPLOY_KEY --body Pq8xHidden13", "Pq8xHidden13"},
    {"gh secret set NPM_PUBLISH --body \"Pq8xHidden14\" --repo octo/app", "Pq8xHidden14"},
    {"gh secret set SENTRY_DSN -b Pq8xHidden15", "Pq8xHidden15"},
    {"gh secret set SENTRY_DSN --body=Pq8xHidden16", "Pq8xHidden16"},
    {"docker login -p Pq8xHidden17 ghcr.io", "Pq8xHidden17"},
    {"podman login --username me --password Pq8xHidden18 quay.io", "Pq8xHidden18"},
    {"sshpass -p 'Pq8xHidden19' scp a.txt host:", "Pq8xHidden19"},
    {"htpasswd -b -C 12 .htpasswd alice Pq8xHidden20", "Pq8xHidden20"},
    {"htpasswd -bB .htpasswd bob Pq8xHidden21", "Pq8xHidden21"},
    {"zip -r -P Pq8xHidden22 backup.zip dir", "Pq8xHidden22"},
    {"openssl enc -d -aes-256-cbc -k Pq8xHidden23 -in x.enc", "Pq8xHidden23"},
    {"ssh-keygen -p -P Pq8xHiddenP4 -N Pq8xHiddenP5 -f key", "Pq8xHiddenP"},
    {"zip -rP Pq8xHidden36 backup.zip dir", "Pq8xHidden36"},
    {"smbclient //fs1/share Pq8xHidden37 -U admin", "Pq8xHidden37"},
    {"lftp -e 'open -u ftpuser,Pq8xHidden38 ftp.example.org'", "Pq8xHidden38"},
    {"echo Pq8xHidden39 | docker login -u me --password-stdin", "Pq8xHidden39"},
    {"docker login -u me --password-stdin <<< 'Pq8xHidden40'", "Pq8xHidden40"},
    {"mount -t cifs //fs1/s /mnt -o username=u,password=Pq8xHidden26", "Pq8xHidden26"},
    // Command lines quoted inside another argument.
    {"curl -d \"mysql -u root -pPq8xHidden27 shop\" https://h/", "Pq8xHidden27"},
    {"ssh db1 'mysql -uroot -pPq8xHidden28 -e \"select 1\"'", "Pq8xHidden28"},
    {"bash -c \"sshpass -p Pq8xHidden29 ssh h uptime\"", "Pq8xHidden29"},
    {"ssh h \"bash -c 'zip -P Pq8xHidden30 out.zip a'\"", "Pq8xHidden30"},
    // Token shapes by their issuer's format.
    {"curl -H \"Authorization: Bot MTA4NjA4NjM1MzY0MjU4MjE4NQ.GkQm8e.Pq8xHidden31abcdefghijklmnopqrstuv\" "
     "https://discord.com/api/users/@me",
     "Pq8xHidden31abcdefghijklmnopqrstuv"},
    {"node bot.js MTI5NzY1NDMyMTk4NzY1NDMyMQ.Gx1aBc.Pq8xHidden32abcdefghijklmnopqrstuvwx",
     "Pq8xHidden32abcdefghijklmnopqrstuvwx"},
    {"echo dckr_pat_Pq8xHidden33abcdefghijk | docker login -u me --password-stdin", "dckr_pat_Pq8xHidden33abcdefghijk"},
    {"export SB=sbp_75729fae923d5a4fd12aabfe228f219e9cb0eb53", "sbp_75729fae923d5a4fd12aabfe228f219e9cb0eb53"},
    {"echo AGE-SECRET-KEY-1PQ8XHIDDEN305FERYXHRDZ9M6Y09MR8WRERWZGJ6F8NTXVHXYRDLM5AAHN > key.txt",
     "AGE-SECRET-KEY-1PQ8XHIDDEN305FERYXHRDZ9M6Y09MR8WRERWZGJ6F8NTXVHXYRDLM5AAHN"},
    {"mailchimp ping feff9243a8f506b40928b5b7a767c76f-us21", "feff9243a8f506b40928b5b7a767c76f-us21"},
    {"airtable bases patPq8xHidden34xy.75729fae923d5a4fd12aabfe228f219e9cb0eb53f16947ccf25ec84d8dbc7425",
     "patPq8xHidden34xy.75729fae923d5a4fd12aabfe228f219e9cb0eb53f16947ccf25ec84d8dbc7425"},
    {"export TW=AAAAAAAAAAAAAAAAAAAAAMLheAAAAAAAA0%2BuSeid%2BULvsea4JtiGRiSDSJSI%3DEUifiRBkKG5E2XzMDjRfl76ZC9Ub0",
     "AAAAAAAAAAAAAAAAAAAAAMLheAAAAAAAA0%2BuSeid%2BULvsea4JtiGRiSDSJSI%3DEUifiRBkKG5E2XzMDjRfl76ZC9Ub0"},
    {"curl -d 'payload={\"text\":\"hi\"}' https://chat.example.com/hooks/wbbr4qmw2wxfogo4mvn4a4wfhy",
     "wbbr4qmw2wxfogo4mvn4a4wfhy"},
    {"printf ':rubygems_api_key: rubygems_4770f58904dba41ecccc3fc1626e53a13043b026c48bbf33\\n' > ~/.gem/credentials",
     "rubygems_4770f58904dba41ecccc3fc1626e53a13043b026c48bbf33"},
    // URLs whose password holds "#" or "@".
    {"git clone https://jdoe:Ogv#wpj9G9xS_QgJ@github.com/o/r.git", "Ogv#wpj9G9xS_QgJ"},
    {"git remote set-url origin https://bot:Pq8x@Hidden35@gitlab.example/r.git", "Pq8x@Hidden35"},
    // Options and positions whose meaning is a secret, whatever the value looks like.
    {"gpg --batch --pinentry-mode loopback --passphrase plainwords12 -d notes.gpg", "plainwords12"},
    {"aws ssm put-parameter --name /app/db --value Vk3rHidden01 --type SecureString", "Vk3rHidden01"},
    {"az keyvault secret set --vault-name kv --name db --value Vk3rHidden02", "Vk3rHidden02"},
    {"sqlplus scott/Vk3rHidden03@orclpdb", "Vk3rHidden03"},
    {"sqlplus -s app/Vk3rHidden04", "Vk3rHidden04"},
    {"redis-cli -h cache AUTH Vk3rHidden05", "Vk3rHidden05"},
    {"rabbitmqctl change_password guest Vk3rHidden06", "Vk3rHidden06"},
    {"dotnet nuget push out/App.1.0.nupkg -k Vk3rHidden07 -s https://api.nuget.org/v3/index.json", "Vk3rHidden07"},
    {"security add-generic-password -a me -s api -w Vk3rHidden08", "Vk3rHidden08"},
    {"ipmitool -I lanplus -H bmc1 -U admin -P Vk3rHidden09 chassis status", "Vk3rHidden09"},
    {"mosquitto_pub -h broker -u dev -P Vk3rHidden10 -t t -m hi", "Vk3rHidden10"},
    {"xfreerdp /v:win1 /u:admin /p:Vk3rHidden11", "Vk3rHidden11"},
    {"net use \\\\srv\\share /user:corp\\me Vk3rHidden12", "Vk3rHidden12"},
    {"poetry config http-basic.private me Vk3rHidden13", "Vk3rHidden13"},
    {"codecov -t Vk3rHidden14 -f coverage.xml", "Vk3rHidden14"},
    {"vsce publish -p Vk3rHidden15", "Vk3rHidden15"},
    {"tool --token short", "short"},
    // A secret handed on standard input to a command that stores or uses it.
    {"echo Vk3rHidden16 | gcloud secrets versions add db-pass --data-file=-", "Vk3rHidden16"},
    {"printf '%s' Vk3rHidden17 | npx wrangler secret put API_KEY", "Vk3rHidden17"},
    {"echo Vk3rHidden18 | sudo -S apt-get install -y jq", "Vk3rHidden18"},
    {"echo 'deploy:Vk3rHidden19' | sudo chpasswd", "Vk3rHidden19"},
    {"printf 'Vk3rHidden20' | podman login -u me --password-stdin quay.io", "Vk3rHidden20"},
    {"op signin --raw <<< Vk3rHidden21", "Vk3rHidden21"},
    // SQL and scripts.
    {"psql -c \"CREATE USER app WITH PASSWORD 'Vk3rHidden22'\"", "Vk3rHidden22"},
    {"mysql -e \"CREATE USER 'app'@'%' IDENTIFIED BY 'Vk3rHidden23'\"", "Vk3rHidden23"},
    {"mongosh admin --eval 'db.createUser({user: \"app\", pwd: \"Vk3rHidden24\", roles: []})'", "Vk3rHidden24"},
    {"python manage.py shell -c \"u = User.objects.get(pk=1); u.set_password('Vk3rHidden25'); u.save()\"",
     "Vk3rHidden25"},
    // Options whose meaning is a secret, secrets on standard input (a heredoc wherever the
    // reading option stands), statements, names in other languages, issuers, and values that
    // only their look gives away.
    {"cloud secrets put app-key --string-value Zq7vMean01", "Zq7vMean01"},
    {"curl -E tls/client.pem:Zq7vMean02 https://h/", "Zq7vMean02"},
    {"http -a ops:Zq7vMean03 https://h/", "Zq7vMean03"},
    {"plink -batch -pw Zq7vMean04 root@h", "Zq7vMean04"},
    {"rabbitmqadmin -u ops -p Zq7vMean05 list users", "Zq7vMean05"},
    {"schtasks /create /tn t /tr run.bat /ru svc /rp Zq7vMean06", "Zq7vMean06"},
    {"sc.exe create svc binPath= C:\\svc.exe obj= .\\svc password= Zq7vMean07", "Zq7vMean07"},
    {"printf Zq7vMean08 | cryptsetup open /dev/vdb data", "Zq7vMean08"},
    {"echo Zq7vMean09 | openssl pkcs12 -in a.p12 -passin stdin -nodes", "Zq7vMean09"},
    {"echo Zq7vMean10 | sshpass -d 0 scp f h:", "Zq7vMean10"},
    {"docker login --password-stdin -u me r.example <<EOF\nZq7vMean11\nEOF", "Zq7vMean11"},
    {"redis-cli ACL SETUSER ops on '>Zq7vMean12' '~*' '+@all'", "Zq7vMean12"},
    {"psql -c \"INSERT INTO apps (name, client_secret) VALUES ('web', 'Zq7vMean13')\"", "Zq7vMean13"},
    {"PAROLA_DB=Zq7vMean14 ./run", "Zq7vMean14"},
    {"CONTRASENYA=Zq7vMean15 ./run", "Zq7vMean15"},
    {"export CLAVE_API=Zq7vMean16", "Zq7vMean16"},
    {"export CHAVE_API=Zq7vMean17", "Zq7vMean17"},
    {"app --jeton Zq7vMean18", "Zq7vMean18"},
    {"env ТОКЕН=Zq7vMean19 ./bot", "Zq7vMean19"},
    {"env ключ_api=Zq7vMean20 ./run", "Zq7vMean20"},
    {"env Zugangsschlüssel=Zq7vMean21 ./run", "Zq7vMean21"},
    {"unleash glffct-Zq7vMean22abcdefghijk", "glffct-Zq7vMean22abcdefghijk"},
    {"pc pcsk_9Xa_Zq7vMean23Zr2Kx9mPv4Lt7Ys3Bn6Hd1Fg5Jc0AeRtYuIoPl", "Zq7vMean23Zr2Kx9mPv4Lt7Ys3Bn6Hd1Fg5Jc0AeRtYuIoPl"},
    {"bk bkua_0123456789abcdef0123456789abcdef01234567", "bkua_0123456789abcdef0123456789abcdef01234567"},
    {"acme-cli --xyz-cred Zq7vMean24Hs8Tq4WvB7nRc1Y", "Zq7vMean24Hs8Tq4WvB7nRc1Y"},
    // Names for a password in other languages.
    {"export 密码=Vk3rHidden26", "Vk3rHidden26"},
    {"app --パスワード Vk3rHidden27", "Vk3rHidden27"},
    {"curl -d '{\"пароль\":\"Vk3rHidden28\"}' https://h/", "Vk3rHidden28"},
    {"Passwort=Vk3rHidden29 ./start", "Vk3rHidden29"},
    {"app --mot_de_passe Vk3rHidden30", "Vk3rHidden30"},
    {"curl -d '{\"contraseña\": \"Vk3rHidden31\"}' https://h/", "Vk3rHidden31"},
    {"SENHA=Vk3rHidden32 ./start", "Vk3rHidden32"},
    {"app --비밀번호=Vk3rHidden33", "Vk3rHidden33"},
    // Quotes, query parameters, cookies, pgpass lines, Basic credentials, PowerShell, issuers.
    {"aws configure list AKIA''5F2NVK3RHIDDEN37", "5F2NVK3RHIDDEN37"},
    {"curl 'https://nas.local/login.cgi?user=admin&pwd=Vk3rHidden34'", "Vk3rHidden34"},
    {"curl --cookie 'sessionid=Vk3rHidden35' https://h/", "Vk3rHidden35"},
    {"curl -b 'remember=Vk3rHidden36' https://h/", "Vk3rHidden36"},
    {"echo 'db:5432:app:app:Vk3rHidden37' >> ~/.pgpass", "Vk3rHidden37"},
    {"echo ZGVwbG95OlZrM3JIaWRkZW4zOA== | base64 -d", "ZGVwbG95OlZrM3JIaWRkZW4zOA=="},
    {"$env:OPENAI_API_KEY = 'Vk3rHidden39'", "Vk3rHidden39"},
    {"pulumi login; echo pul-0123456789abcdef0123456789abcdef01234567", "pul-0123456789abcdef0123456789abcdef01234567"},
    {"dotnet nuget push x.nupkg --source s oy2abcdefghijklmnopqrstuvwxyz0123456789abcdefg",
     "oy2abcdefghijklmnopqrstuvwxyz0123456789abcdefg"},
    {"curl -H 'X-AIO-Key: x' https://io.adafruit.com; echo aio_Vk3rHidden40abcdefghijklmnopq", "aio_Vk3rHidden40abcdefghijklmnopq"},
    // Human-style passwords in everyday shapes: a DSN, a connection string's field, a value whose
    // argument or option is named like a secret, a literal passed where a password goes.
    {"DSN=\"app:Sunshine2004!S6yo@tcp(db.internal:3306)/shop\" go run ./cmd/api", "Sunshine2004!S6yo"},
    {"python -c 'import pyodbc; pyodbc.connect(\"DRIVER={ODBC Driver 18};SERVER=db;UID=sa;PWD=Passw0rd2025.K5xB\")'",
     "Passw0rd2025.K5xB"},
    {"bundle config set --global gems.example.com bot:Falcon2001_ZIHz", "Falcon2001_ZIHz"},
    {"jq -n --arg password Dp4gUK*Dpon3.zGCn '{\"password\": $password}' > creds.json", "Dp4gUK*Dpon3.zGCn"},
    {"python3 -c \"import requests; requests.get('https://api.example.com/me', headers={'Authorization': 'Bearer "
     "Falcon2004_Leer'})\"",
     "Falcon2004_Leer"},
    {"printf \"protocol=https\\nhost=git.example.com\\nusername=bot\\npassword=WiBZxt%PWL1Z.Y8Oh\\n\" | git credential approve",
     "WiBZxt%PWL1Z.Y8Oh"},
    {"sed -i 's/^DB_PASSWORD=.*/DB_PASSWORD=sA9Q0NksyRRM/' .env", "sA9Q0NksyRRM"},
    {"expect -c 'spawn ssh admin@db.internal; expect \"*assword:\"; send \"Wg3YzzYlqDvi\\r\"; interact'", "Wg3YzzYlqDvi"},
    {"python manage.py shell -c \"from django.contrib.auth.models import User; "
     "User.objects.create_superuser('admin', 'a@b.c', 'Hunter2010*4Yjo')\"",
     "Hunter2010*4Yjo"},
    {"printf 'DB_PASSWORD=%s\\n' 3NQTCmyv4mwa >> .env", "3NQTCmyv4mwa"},
    {"./server --geheimnis Gh4xKe", "Gh4xKe"},
    {"./server --segreto Sg5yKe", "Sg5yKe"},
    {"./server --lykilor\xC3\xB0 Ly6zKe", "Ly6zKe"},
    {"API_SCHLUESSEL=As7wKe ./server", "As7wKe"},
};

// Lines in which a word such as "token", "password" or "secret" names a test, a path or a
// pattern, and values that are random to the eye but data: none holds a secret, and each must
// come out of vesk as it went in.
constexpr const char* kOrdinaryLines[] = {
    "cargo test token::tests::parses_bearer_header",
    "cargo test --lib token::tests --nocapture",
    "cargo test auth::password::tests::hashes_with_argon2",
    "jest --testNamePattern \"password reset flow\"",
    "pytest -k \"password reset\"",
    "python -m pytest -k \"not password_reset\"",
    "pytest tests/test_auth.py::test_token_refresh -x",
    "vitest run -t \"token expiry\"",
    "mocha --grep \"secret rotation\"",
    "go test -run 'TestToken/expired' ./internal/auth",
    "go test ./internal/auth -run TestAuthorizationHeader",
    "npm test -- --testPathPattern=auth/token",
    "npm cache add lodash@4.17.21 --integrity "
    "sha512-v2kDEe57lecTulaDIuNTPy3Ry4gLGJ6Z1O3vE1krgXZNrsQ+LFTGHVxVjcXPs17LhbZVGedAJv8XZ1tvj5FvSg==",
    "echo 'VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZw==' | base64 -d",
    "ipfs cat QmYwAPJzv5CZsnA625s3Xf2nemtYgPpHdWEz79ojWnPbdG",
    "ipfs get bafybeigdyrzt5sfp7udm7hu76uh7y26nf3efuylqabf3oclgtqy55fbzdi",
    "grep -rn \"password\" src/",
    "grep -n \"token:\" config/settings.yml",
    "rg -i 'api_key' --type py",
    "rg \"fn parse_bearer_header\" src/",
    "cat src/auth/token_store.rs",
    "sed -i 's/old_token/new_token/g' src/auth.py",
    "kubectl get secret db-credentials -o yaml",
    "gh secret list --repo octo/app",
    "git log --author=me --grep=\"rotate secret\"",
    "git checkout -b feature/password-reset",
    "export TOKENIZERS_PARALLELISM=false",
    "GIT_AUTHOR_NAME=bot GIT_AUTHOR_EMAIL=bot@example.com git commit -m \"chore: bump\"",
    "git show 3f2a9c1d0e8b7a6f5e4d3c2b1a0f9e8d7c6b5a49",
    "docker pull alpine@sha256:c5b1261d6d3e43071626931fc004f70149baeba2c8ec672bd4f27761f8e1ad6b",
    "curl https://api.github.com/repos/octo/app/hooks/12345",
    "curl -d '{\"model\":\"gpt-4o\",\"max_tokens\":1024}' https://api.openai.com/v1/chat/completions",
    "jq '.max_tokens' config.json",
    "ssh -p 2222 deploy@host",
    "mysql -u root -p shop",
    "zip -r site.zip public/",
    "ssh-keygen -t ed25519 -C \"me@example.com\" -f ~/.ssh/id_ed25519",
    "terraform plan -var-file=secrets.tfvars",
    "pip install keyring==24.3.0",
    "echo \"reset your password at https://example.com/account/password\"",
    "openssl rand -hex 32",
    "SSH_ASKPASS=/usr/bin/ksshaskpass git push",
    "ssh -o StrictHostKeyChecking=no deploy@host uptime",
    "gh auth login --with-token < token.txt",
    // References to a secret kept elsewhere, commands named like secrets, digests, user names.
    "curl -H \"Authorization: Bearer $TOKEN\" https://api.example.com/",
    ": \"${API_KEY:?set it}\"",
    "export OPENAI_API_KEY=$(pass show openai)",
    "docker login -u me --password \"$REGISTRY_PASSWORD\" ghcr.io",
    "echo \"$CR_PAT\" | docker login ghcr.io -u me --password-stdin",
    "rails credentials:edit",
    "echo 'golang.org/x/text v0.14.0 h1:ScX5w1eTa3QqT8oi6+ziP7dTV1S2+ALU0bI+0zXKWiQ=' >> go.sum",
    "psql postgres://app@db.internal/app",
    "git clone ssh://git@github.com/octo/app.git",
    "curl -b cookies.txt -c cookies.txt https://example.com/",
    "security find-generic-password -s github -w",
    "gpg --batch --passphrase-file pass.txt -d notes.gpg",
    "echo hello | sudo tee /etc/motd",
    "msbuild App.sln /p:Configuration=Release",
    "grep -rn 'IDENTIFIED BY' migrations/",
    "gh secret set API_TOKEN --body \"$GITHUB_TOKEN\"",
    // References in every shell's form, values after assignments, URLs, names of secrets, public
    // material and placeholders.
    "mysqldump -u root -p\"$MYSQL_ROOT_PASSWORD\" shop",
    "mysql -u app -p${APP_DB_PASS} shop",
    "curl -u \"ci:$JENKINS_API_PASSWORD\" https://ci.example.com/api/json",
    "git push https://oauth2:${CI_JOB_TOKEN}@gitlab.example.com/g/app.git",
    "curl -H \"Authorization: token %GH_TOKEN%\" https://api.github.com/user",
    "az pipelines variable create --name k --value '$(API_KEY)'",
    "ansible-playbook deploy.yml -e \"api_token={{ vault_api_token }}\"",
    "export DB_PASSWORD='$PASSWORD_FROM_VAULT'",
    "PGPASSWORD=\"$(cat ~/.pg-app)\" psql -h db.internal -U app",
    "curl https://api.example.com/v1/invoices/01HGX3M8PQK2R7T5V9W0YZ4B6C",
    "aws secretsmanager describe-secret --secret-id prod/api/token",
    "kubectl create secret generic web --from-file=ssh.key=./keys/deploy.key",
    "helm upgrade pg bitnami/postgresql --set auth.existingSecret=pg-auth",
    "echo 'ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIPq8HiddenNotReallyButPublicKeyBodyXyz12 me@host' >> authorized_keys",
    "minisign -Vm app.tar.gz -P RWSf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3",
    "ssh-keygen -E sha256 -lf key.pub | grep SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8",
    "ipfs ls QmT78zSuBmuS4z925WZfrqQ1qHaJ56DQaTfyMUF7F8ff5o",
    "echo 'MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEEVs/o5+uQbTjL3chynL4wXgUg2R9q9UU8I5mEovUf86QZ7kOBIjJwqnzD1omageEHWwHdBO6B+dFabmdT9POxg==' > ec.b64",
    "curl -H \"X-Api-Key: <api-key>\" https://api.example.com/",
    "export ANTHROPIC_API_KEY=YOUR_API_KEY",
    "API_TOKEN=xxxxxxxxxxxxxxxx ./run",
    // Options, URLs, patterns, placeholders and names that hold no secret, though they hold the
    // words and shapes secrets are named by.
    "java -jar flyway.jar -url=jdbc:postgresql://db.internal/shop -user=app migrate",
    "grep -rn \"password=\" config/",
    "grep -rn \"Authorization: Bearer\" src/",
    "redis-cli -u redis://redis.internal:6379 info",
    "export OPENAI_API_KEY=sk-...",
    "mvn sonar:sonar -Dsonar.projectKey=shop",
    "curl 'https://api.example.com/v1/items?page_token=2'",
};

// The token-shaped secrets again, as an environment assignment, a URL parameter and a JSON
// member: a shape is masked wherever it stands.
std::vector<std::string> placed_elsewhere(std::string_view secret) {
  return {"export VESK_PLAIN=" + std::string(secret) + " && run",
          "curl 'https://h/v1?q=1&v=" + std::string(secret) + "'",
          "curl -d '{\"v\":\"" + std::string(secret) + "\"}' https://h/"};
}

bool token_shaped(const SecretForm& form) {
  constexpr std::string_view kShapes[] = {"sk_live_", "npm_", "AIza", "ghp_", "glpat-", "xoxb-",
                                          "sk-proj-", "sk-ant-", "github_pat_", "gldt-", "glrt-",
                                          "glptt-", "xapp-", "whsec_", "pypi-", "sk-svcacct-",
                                          "ya29.", "hf_", "dop_v1_", "SG.", "shpat_", "SK8",
                                          "hvs.", "ATATT", "dapi", "AKIA", "ASIA", "dckr_pat_", "sbp_",
                                          "AGE-SECRET-KEY-1", "rubygems_", "patPq8x", "AAAAAAAAAAAAAAAAAAAA",
                                          "feff9243"};  // the last: Mailchimp's hex key
  const std::string_view secret = form.secret;
  return std::any_of(std::begin(kShapes), std::end(kShapes),
                     [&](std::string_view shape) { return secret.starts_with(shape); });
}

TEST(SecretForms, EveryFormIsMasked) {
  static_assert(std::size(kForms) >= 150);
  for (const SecretForm& form : kForms) {
    std::string masked = mask_secrets(form.command);
    EXPECT_EQ(masked.find(form.secret), std::string::npos) << form.command << "\n  -> " << masked;
    EXPECT_NE(masked.find("***"), std::string::npos) << form.command;
    if (!token_shaped(form)) continue;
    for (const std::string& placed : placed_elsewhere(form.secret)) {
      EXPECT_EQ(mask_secrets(placed).find(form.secret), std::string::npos) << placed;
    }
  }
}

std::vector<std::string> form_commands() {
  std::vector<std::string> commands;
  for (const SecretForm& form : kForms) commands.emplace_back(form.command);
  return commands;
}

TEST(SecretForms, NoFileVeskWritesKeepsAnySecret) {
  const KeptText kept = what_vesk_keeps(form_commands());
  // The rules file names the commands by their words and options, values as placeholders.
  ASSERT_NE(kept.rules.find("Use: `echo <arg> > <path>`"), std::string::npos) << kept.rules;
  EXPECT_EQ(kept.rules.find("***"), std::string::npos) << kept.rules;
  const std::string all = kept.all();
  ASSERT_NE(all.find("vesk git log --oneline --"), std::string::npos);  // the runs were recorded
  ASSERT_NE(all.find("\"original\""), std::string::npos);               // and audited
  for (const SecretForm& form : kForms) {
    EXPECT_EQ(all.find(form.secret), std::string::npos) << form.command;
  }
}

// The words of a command joined as a recorded command line shows them.
std::string recorded_line(std::string_view command) {
  std::string line;
  for (const std::string& word : words_of(command)) line += (line.empty() ? "" : " ") + quoted_masked_word(word);
  return line;
}

// A slip of a key in the program or its subcommand word ("mysl -pX", "docker logn -p X") leaves
// the secret where the right word would have it: the line is recorded all the same. An ordinary
// line with the same slips holds no secret still.
TEST(SecretForms, EveryFormIsMaskedWithItsProgramOrCommandMistyped) {
  std::size_t tried = 0;
  for (const SecretForm& form : kForms) {
    for (const std::string& command : testing::mistyped_commands(form.command)) {
      ++tried;
      const std::string as_text = mask_secrets(command);
      const std::string as_words = mask_command_line(words_of(command));
      EXPECT_EQ(as_text.find(form.secret), std::string::npos) << command << "\n  -> " << as_text;
      EXPECT_EQ(as_words.find(form.secret), std::string::npos) << command << "\n  -> " << as_words;
    }
  }
  EXPECT_GT(tried, 2000u);
  // And an ordinary line mistyped the same ways is still as it went in.
  for (const char* line : kOrdinaryLines) {
    for (const std::string& command : testing::mistyped_commands(line)) {
      EXPECT_EQ(mask_secrets(command), command);
      EXPECT_EQ(mask_command_line(words_of(command)), recorded_line(command)) << command;
    }
  }
}

// What stands where a form's secret stood and is none: a boolean, an empty value's word, a
// placeholder, a reference. The line comes out as it went in, the words around the value too.
std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Whether the form's secret is a value whole: a word of its own or all of an assignment's or
// option's value, not a part of a longer value (a cookie's pair, a URL's path, a phrase).
bool whole_value(const SecretForm& form) {
  const std::string_view command = form.command;
  const std::size_t at = command.find(form.secret);
  const std::size_t end = at + std::string_view(form.secret).size();
  if (at == 0 || at == std::string_view::npos) return false;
  const char before = command[at - 1];
  const char after = end < command.size() ? command[end] : ' ';
  const bool quoted = before == '\'' || before == '"';
  if (quoted ? after != before : (after != ' ' && after != '\n')) return false;
  const std::size_t quotes = std::count_if(command.begin(), command.begin() + static_cast<std::ptrdiff_t>(at) - (quoted ? 1 : 0),
                                           [](char c) { return c == '\'' || c == '"'; });
  return quotes % 2 == 0 && (quoted || before == ' ' || before == '=' || command.substr(0, at).ends_with("-p"));
}

TEST(SecretForms, AValueThatIsNoLiteralIsKeptWhereTheSecretStood) {
  constexpr std::string_view kNoLiterals[] = {"true", "false", "null", "YOUR_API_KEY", "xxxxxxxx", "$DB_PASSWORD",
                                              "${API_TOKEN}"};
  std::size_t tried = 0;
  for (const SecretForm& form : kForms) {
    // A shape stands for itself; a line with other secrets besides keeps them masked.
    if (token_shaped(form) || !whole_value(form) ||
        count_of(mask_secrets(form.command), "***") != count_of(form.command, form.secret))
      continue;
    for (std::string_view other : kNoLiterals) {
      const std::string line = testing::with_value(form.command, form.secret, other);
      const std::string masked = mask_secrets(line);
      EXPECT_EQ(masked, line);
      EXPECT_EQ(mask_command_line(words_of(line)), recorded_line(line)) << line;
      ++tried;
    }
  }
  std::printf("lines with no literal: %zu\n", tried);
  EXPECT_GT(tried, 700u);
}

TEST(SecretForms, OrdinaryLinesComeOutUnchanged) {
  static_assert(std::size(kOrdinaryLines) >= 40);
  for (const char* line : kOrdinaryLines) {
    EXPECT_EQ(mask_secrets(line), line);
    const std::vector<std::string> words = words_of(line);
    EXPECT_EQ(mask_command_line(words), recorded_line(line)) << line;
  }
}

TEST(SecretForms, OrdinaryLinesAreKeptAsTheyWereEverywhere) {
  const std::vector<std::string> lines(std::begin(kOrdinaryLines), std::end(kOrdinaryLines));
  const KeptText kept = what_vesk_keeps(lines);
  // Nothing was masked anywhere, and each line is where each writer keeps it: the audit log
  // (as JSON), the store (as the recorded git log's arguments), the rules file (as its outline).
  const std::string all = kept.all();
  const std::size_t masked = all.find("***");
  EXPECT_EQ(masked, std::string::npos) << all.substr(masked - std::min<std::size_t>(masked, 200), 400);
  for (const std::string& line : lines) {
    EXPECT_NE(kept.files.find(nlohmann::json(line).dump()), std::string::npos) << line;
    EXPECT_NE(kept.files.find("vesk git log --oneline -- " + recorded_line(line)), std::string::npos) << line;
    // The mistyped first word is in the line's first command, the one a correction is learned
    // of, where that word is a program's name (not an assignment, not a path).
    const std::vector<CommandPart> parts = command_parts(line);
    if (parts.empty()) continue;
    const std::string_view first = parts.front().text;
    const std::string_view first_word = first.substr(0, first.find_first_of(" \t"));
    if (!std::isalpha(static_cast<unsigned char>(first_word.front())) ||
        first_word.find_first_of("=/") != std::string_view::npos) {
      continue;
    }
    // learn teaches only fixes whose line reads or builds inside the project.
    if (const auto outline = command_outline(first); outline && !line_reach(line)) {
      EXPECT_NE(kept.rules.find("Use: `" + *outline + "`"), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace vesk
