#include "app/board/legal_documents.h"

#include <array>

namespace vl::app {

namespace {

constexpr std::string_view kTermsEn = R"html(<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>Vorlane — Terms of use</title></head>
<body>
<h1>Vorlane — Terms of use</h1>
<p>Last updated: 2026-10-28</p>
<p>Vorlane is a desktop application that shows, on one board, what the AI coding agents you run on this computer are doing in which project folder.</p>
<h2>What you may do</h2>
<p>You may install Vorlane on your own computers and use it for your own work and your team's work.</p>
<h2>What Vorlane changes on your computer</h2>
<p>When it is installed, Vorlane adds hook entries to the configuration files of the agents it supports, links its companion program <code>vl</code> into its data folder and adds one line to your shell profile so that <code>vl</code> is found. It keeps its own files in its data folder (<code>.vorlane</code> in your home folder).</p>
<h2>Team servers</h2>
<p>Vorlane works without a server. If you connect it to a team server, that server is run by whoever runs it; its own terms apply to what it does with the records Vorlane sends.</p>
<h2>No warranty</h2>
<p>Vorlane is provided as it is, without any warranty. It reads what the agents write and may show a state that is out of date or wrong.</p>
</body>
</html>
)html";

constexpr std::string_view kPrivacyEn = R"html(<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>Vorlane — Privacy notice</title></head>
<body>
<h1>Vorlane — Privacy notice</h1>
<p>Last updated: 2026-10-28</p>
<h2>What stays on this computer</h2>
<p>Session states, the first lines of your questions and replies, the names of changed files, your notes and your settings are kept in Vorlane's data folder on this computer. Vorlane reads the agents' conversation files; it does not copy them anywhere.</p>
<h2>What goes to a team server</h2>
<p>Only when you connect a team server: session states with the first line of your question (120 characters), work summaries, tasks and commit records, this computer's name, conversation file paths and the folders open in your editors. Full conversations are not sent.</p>
<h2>What goes to Vorlane's site</h2>
<p>With "Update notices" on, a daily update check and a notices check that carry no values. With "Share anonymous usage stats" on, daily counts of how often each feature was used, with a random installation ID, the app and system versions and the language — no project names, paths, prompts or code. Both can be turned off in Settings → Behavior.</p>
</body>
</html>
)html";

constexpr std::string_view kTermsKo = R"html(<!doctype html>
<html lang="ko">
<head><meta charset="utf-8"><title>Vorlane — 이용 약관</title></head>
<body>
<h1>Vorlane — 이용 약관</h1>
<p>마지막 수정: 2026-10-28</p>
<p>Vorlane 는 이 컴퓨터에서 쓰는 AI 코딩 에이전트가 어느 프로젝트 폴더에서 무엇을 하는지 한 판에 보여 주는 데스크톱 앱입니다.</p>
<h2>쓸 수 있는 범위</h2>
<p>자신의 컴퓨터에 설치해 자신과 팀의 일에 쓸 수 있습니다.</p>
<h2>컴퓨터에서 바꾸는 것</h2>
<p>설치하면 지원하는 에이전트의 설정 파일에 훅 항목을 더하고, 동반 프로그램 <code>vl</code> 을 데이터 폴더에 잇고, 셸 프로필에 한 줄을 더해 <code>vl</code> 을 찾을 수 있게 합니다. 자기 파일은 데이터 폴더(홈 폴더의 <code>.vorlane</code>)에 둡니다.</p>
<h2>팀 서버</h2>
<p>Vorlane 는 서버 없이도 동작합니다. 팀 서버에 잇는다면 그 서버를 운영하는 쪽의 약관이 보낸 기록에 적용됩니다.</p>
<h2>보증하지 않음</h2>
<p>Vorlane 는 있는 그대로 제공되며 어떤 보증도 하지 않습니다. 에이전트가 남긴 것을 읽으므로 지난 상태나 틀린 상태를 보여 줄 수 있습니다.</p>
</body>
</html>
)html";

constexpr std::string_view kPrivacyKo = R"html(<!doctype html>
<html lang="ko">
<head><meta charset="utf-8"><title>Vorlane — 개인정보 처리 안내</title></head>
<body>
<h1>Vorlane — 개인정보 처리 안내</h1>
<p>마지막 수정: 2026-10-28</p>
<h2>이 컴퓨터에만 남는 것</h2>
<p>세션 상태, 질문·답의 첫 줄, 고친 파일 이름, 메모와 설정은 이 컴퓨터의 Vorlane 데이터 폴더에 남습니다. 에이전트의 대화 파일은 읽기만 하고 어디로도 옮기지 않습니다.</p>
<h2>팀 서버로 가는 것</h2>
<p>팀 서버에 이었을 때만: 세션 상태와 질문의 첫 줄(120자), 작업 요약, 할 일과 커밋 기록, 이 컴퓨터의 이름, 대화 파일의 경로, 편집기에 열린 폴더 목록. 대화 원문은 보내지 않습니다.</p>
<h2>Vorlane 사이트로 가는 것</h2>
<p>「업데이트 알림」이 켜져 있으면 아무 값도 싣지 않은 하루 한 번의 업데이트 확인과 공지 확인. 「익명 사용 통계 보내기」가 켜져 있으면 기능별 하루 사용 횟수와 무작위 설치 ID, 앱·시스템 버전, 언어 — 프로젝트 이름·경로·질문·코드는 보내지 않습니다. 둘 다 설정 → 동작에서 끌 수 있습니다.</p>
</body>
</html>
)html";

constexpr std::string_view kTermsFr = R"html(<!doctype html>
<html lang="fr">
<head><meta charset="utf-8"><title>Vorlane — Conditions d'utilisation</title></head>
<body>
<h1>Vorlane — Conditions d'utilisation</h1>
<p>Dernière mise à jour : 2026-10-28</p>
<p>Vorlane est une application de bureau qui montre, sur un seul tableau, ce que font les agents de programmation IA de cet ordinateur et dans quel dossier de projet.</p>
<h2>Ce que vous pouvez faire</h2>
<p>Vous pouvez installer Vorlane sur vos propres ordinateurs et l'utiliser pour votre travail et celui de votre équipe.</p>
<h2>Ce que Vorlane modifie sur votre ordinateur</h2>
<p>À l'installation, Vorlane ajoute des entrées de hook aux fichiers de configuration des agents pris en charge, relie son programme compagnon <code>vl</code> dans son dossier de données et ajoute une ligne à votre profil de shell pour que <code>vl</code> soit trouvé. Il garde ses fichiers dans son dossier de données (<code>.vorlane</code> dans votre dossier personnel).</p>
<h2>Serveurs d'équipe</h2>
<p>Vorlane fonctionne sans serveur. Si vous le reliez à un serveur d'équipe, les conditions de celui qui l'exploite s'appliquent aux enregistrements envoyés.</p>
<h2>Aucune garantie</h2>
<p>Vorlane est fourni tel quel, sans aucune garantie. Il lit ce que les agents écrivent et peut afficher un état dépassé ou faux.</p>
</body>
</html>
)html";

constexpr std::string_view kPrivacyFr = R"html(<!doctype html>
<html lang="fr">
<head><meta charset="utf-8"><title>Vorlane — Confidentialité</title></head>
<body>
<h1>Vorlane — Confidentialité</h1>
<p>Dernière mise à jour : 2026-10-28</p>
<h2>Ce qui reste sur cet ordinateur</h2>
<p>Les états des sessions, les premières lignes de vos questions et réponses, les noms des fichiers modifiés, vos notes et vos réglages restent dans le dossier de données de Vorlane sur cet ordinateur. Vorlane lit les fichiers de conversation des agents sans les copier ailleurs.</p>
<h2>Ce qui va à un serveur d'équipe</h2>
<p>Seulement si vous reliez un serveur d'équipe : les états des sessions avec la première ligne de votre question (120 caractères), les résumés de travail, les tâches et les commits, le nom de cet ordinateur, les chemins des fichiers de conversation et les dossiers ouverts dans vos éditeurs. Les conversations complètes ne sont pas envoyées.</p>
<h2>Ce qui va au site de Vorlane</h2>
<p>Avec « Notifications de mise à jour », une vérification quotidienne des mises à jour et des annonces, sans aucune valeur. Avec « Partager des statistiques anonymes », le nombre quotidien d'utilisations de chaque fonction, avec un identifiant d'installation aléatoire, les versions de l'application et du système et la langue — ni noms de projets, ni chemins, ni questions, ni code. Les deux se désactivent dans Réglages → Comportement.</p>
</body>
</html>
)html";

constexpr std::array<LegalDocument, 6> kDocuments = {{
    {"terms.ko.html", kTermsKo},
    {"privacy.ko.html", kPrivacyKo},
    {"terms.en.html", kTermsEn},
    {"privacy.en.html", kPrivacyEn},
    {"terms.fr.html", kTermsFr},
    {"privacy.fr.html", kPrivacyFr},
}};

}  // namespace

std::span<const LegalDocument> legal_documents() { return kDocuments; }

}  // namespace vl::app
