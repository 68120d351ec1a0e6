// SPDX-License-Identifier: GPL-3.0-or-later
// kesmar-chrono-demarrage : le démarrage tel qu'une personne le voit, processus entier, du
// lancement jusqu'au moment où sa fenêtre est affichée (MapNotify sur l'écran X), puis fermée
// comme par sa case de fermeture. Les programmes sont lancés à tour de rôle (l'ordre tourne
// à chaque tour), un tour d'échauffement d'abord ; médiane, minimum et maximum de chacun, et
// rapports et écarts paire par paire (deux lancements du même tour), qui tiennent quand la
// vitesse de la machine dérive : un registre de N lignes se compare au registre vide.
//
// Usage : kesmar-chrono-demarrage [-n TOURS] [--json RESULTATS.json] [--resume [GROUPE=]PROGRAMME]…
//                                 [--brut TOURS.tsv] NOM PROGRAMME ARGS… ;; NOM …
// Le premier programme est le plancher des rapports ; celui nommé « vide » est la base des
// rapports et des écarts d'un NOM qui est un nombre de lignes N (cible : 1,1 × au plus, médiane
// des rapports tour par tour). Un NOM peut porter un groupe, « vide:avant », « 1000000:avant » :
// deux constructions du programme mesurées dans les mêmes tours, chacune rapportée à son propre
// registre vide. Pour information, une actualisation du panneau sur le même fichier : avec
// --resume, mesurée dans chaque tour par PROGRAMME FICHIER (qui imprime des millisecondes ;
// « GROUPE=PROGRAMME » pour les NOM de ce groupe) ; sinon « Resume/N » du JSON de Google Benchmark.
// --brut écrit chaque tour (une ligne, une colonne par programme, en ms), pour d'autres rapports.
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Horloge = std::chrono::steady_clock;

struct Programme {
    std::string nom;
    std::vector<std::string> argv;
    std::vector<double> ms;       // un par tour compté
    std::vector<double> resumes;  // avec --resume : le panneau sur le même fichier, même tour
};

double mediane(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

QString nombre(double v, int decimales = 1) {
    QLocale fr(QLocale::French, QLocale::France);
    fr.setNumberOptions(QLocale::OmitGroupSeparator);
    return fr.toString(v, 'f', decimales);
}

class Ecran {
public:
    Ecran() {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) {
            std::fprintf(stderr, "kesmar-chrono-demarrage : pas d'écran X (DISPLAY)\n");
            std::exit(1);
        }
        racine_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const uint32_t masque = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, racine_, XCB_CW_EVENT_MASK, &masque);
        protocoles_ = atome("WM_PROTOCOLS");
        fermer_ = atome("WM_DELETE_WINDOW");
        xcb_flush(c_);
    }
    ~Ecran() { xcb_disconnect(c_); }

    // Vide les événements en attente (ceux du lancement précédent).
    void vider() {
        while (xcb_generic_event_t *e = xcb_poll_for_event(c_)) std::free(e);
    }

    // La prochaine fenêtre de premier niveau affichée ; rien si le délai passe.
    std::optional<xcb_window_t> attendreAffichage(int delaiMs) {
        const auto fin = Horloge::now() + std::chrono::milliseconds(delaiMs);
        while (Horloge::now() < fin) {
            while (xcb_generic_event_t *e = xcb_poll_for_event(c_)) {
                const bool carte = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const auto *m = reinterpret_cast<xcb_map_notify_event_t *>(e);
                const xcb_window_t w = m->window;
                const bool bulle = carte && m->override_redirect;
                std::free(e);
                if (carte && !bulle) return w;
            }
            pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&p, 1, 5);
        }
        return std::nullopt;
    }

    // Comme la case de fermeture : WM_DELETE_WINDOW.
    void fermer(xcb_window_t w) {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = w;
        m.type = protocoles_;
        m.data.data32[0] = fermer_;
        m.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&m));
        xcb_flush(c_);
    }

private:
    xcb_atom_t atome(const char *nom) {
        auto r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(nom), nom), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }
    xcb_connection_t *c_;
    xcb_window_t racine_;
    xcb_atom_t protocoles_ = 0, fermer_ = 0;
};

// Attend la fin du processus ; au-delà du délai, l'arrête net.
void attendreFin(pid_t pid, int delaiMs) {
    const auto fin = Horloge::now() + std::chrono::milliseconds(delaiMs);
    while (Horloge::now() < fin) {
        int statut = 0;
        if (::waitpid(pid, &statut, WNOHANG) == pid) return;
        ::usleep(2000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Une actualisation du panneau sur FICHIER, par PROGRAMME FICHIER : millisecondes, ou -1.
double mesurerResume(const std::string &programme, const std::string &fichier) {
    int tube[2];
    if (::pipe(tube) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, tube[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, tube[0]);
    char *argv[] = {const_cast<char *>(programme.c_str()), const_cast<char *>(fichier.c_str()), nullptr};
    pid_t pid = 0;
    const int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(tube[1]);
    std::string sortie;
    char tampon[256];
    for (ssize_t lu; r == 0 && (lu = ::read(tube[0], tampon, sizeof tampon)) > 0;) sortie.append(tampon, std::size_t(lu));
    ::close(tube[0]);
    int statut = 0;
    if (r != 0 || ::waitpid(pid, &statut, 0) != pid || !WIFEXITED(statut) || WEXITSTATUS(statut) != 0) return -1;
    return std::atof(sortie.c_str());
}

// « 1000000:avant » : le nom de base (« 1000000 ») et le groupe (« avant », vide s'il n'y en a pas).
std::pair<std::string, std::string> nomEtGroupe(const std::string &nom) {
    const std::size_t deux = nom.find(':');
    if (deux == std::string::npos) return {nom, std::string()};
    return {nom.substr(0, deux), nom.substr(deux + 1)};
}

// Un lancement : millisecondes jusqu'à la fenêtre affichée, ou -1.
double lancer(Ecran &ecran, const Programme &p) {
    ecran.vider();
    std::vector<char *> argv;
    for (const std::string &a : p.argv) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto debut = Horloge::now();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    const auto fenetre = ecran.attendreAffichage(30000);
    const double ms = std::chrono::duration<double, std::milli>(Horloge::now() - debut).count();
    if (fenetre) ecran.fermer(*fenetre);
    attendreFin(pid, 10000);
    return fenetre ? ms : -1;
}

// Le résumé d'un fichier de N lignes, tiré des mesures de Google Benchmark (médiane, ms).
std::map<long long, double> lireResumes(const QString &json) {
    std::map<long long, double> r;
    if (json.isEmpty()) return r;
    QFile f(json);
    if (!f.open(QIODevice::ReadOnly)) return r;
    for (const auto &v : QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("benchmarks")).toArray()) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("aggregate_name")).toString() != QLatin1String("median")) continue;
        const QStringList parties = o.value(QStringLiteral("run_name")).toString().split(u'/');
        if (parties.size() < 2 || parties[0] != QLatin1String("Resume")) continue;
        double ms = o.value(QStringLiteral("real_time")).toDouble();
        const QString unite = o.value(QStringLiteral("time_unit")).toString();
        if (unite == QLatin1String("us")) ms /= 1000;
        if (unite == QLatin1String("ns")) ms /= 1e6;
        r[parties[1].toLongLong()] = ms;
    }
    return r;
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    int tours = 11;
    QString json;
    std::string brut;
    std::map<std::string, std::string> resumeSeul;  // par groupe
    std::vector<Programme> programmes;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) tours = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--json") == 0 && i + 1 < argc) json = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--brut") == 0 && i + 1 < argc) brut = argv[++i];
        else if (std::strcmp(argv[i], "--resume") == 0 && i + 1 < argc) {
            const std::string a = argv[++i];
            const std::size_t egal = a.find('=');
            if (egal != std::string::npos && a.find('/') > egal) resumeSeul[a.substr(0, egal)] = a.substr(egal + 1);
            else resumeSeul[std::string()] = a;
        }
    }
    while (i < argc) {
        Programme p;
        p.nom = argv[i++];
        while (i < argc && std::strcmp(argv[i], ";;") != 0) p.argv.emplace_back(argv[i++]);
        ++i;
        if (p.argv.empty()) break;
        programmes.push_back(std::move(p));
    }
    if (programmes.size() < 2) {
        std::fprintf(stderr, "Usage : kesmar-chrono-demarrage [-n TOURS] [--json RESULTATS.json] [--resume PROGRAMME] "
                             "NOM PROGRAMME ARGS… ;; NOM PROGRAMME ARGS… [;; …]\n");
        return 2;
    }

    Ecran ecran;
    const std::size_t n = programmes.size();
    for (int t = 0; t <= tours; ++t) {  // le tour 0 échauffe (caches du système, polices)
        for (std::size_t k = 0; k < n; ++k) {
            Programme &p = programmes[(k + std::size_t(t)) % n];
            const double ms = lancer(ecran, p);
            if (ms < 0) {
                std::fprintf(stderr, "kesmar-chrono-demarrage : « %s » n'a affiché aucune fenêtre\n", p.nom.c_str());
                return 1;
            }
            if (t == 0) continue;
            p.ms.push_back(ms);
            bool nombre = false;
            const auto [base, groupe] = nomEtGroupe(p.nom);
            QString::fromStdString(base).toLongLong(&nombre);
            const auto outil = resumeSeul.find(groupe);
            if (outil == resumeSeul.end() || !nombre) continue;
            const double r = mesurerResume(outil->second, p.argv.back());
            if (r <= 0) {
                std::fprintf(stderr, "kesmar-chrono-demarrage : le panneau de « %s » n'a pas pu être mesuré\n",
                             p.nom.c_str());
                return 1;
            }
            p.resumes.push_back(r);
        }
    }

    if (!brut.empty()) {
        if (std::FILE *f = std::fopen(brut.c_str(), "w")) {
            for (std::size_t k = 0; k < n; ++k) std::fprintf(f, "%s%s", k ? "\t" : "", programmes[k].nom.c_str());
            std::fprintf(f, "\n");
            for (int t = 0; t < tours; ++t)
                for (std::size_t k = 0; k < n; ++k) std::fprintf(f, "%.3f%s", programmes[k].ms[std::size_t(t)], k + 1 < n ? "\t" : "\n");
            std::fclose(f);
        }
    }

    const Programme &plancher = programmes.front();
    // Le registre vide de chaque groupe.
    std::map<std::string, const Programme *> vides;
    for (const Programme &p : programmes) {
        const auto [base, groupe] = nomEtGroupe(p.nom);
        if (base == "vide") vides[groupe] = &p;
    }
    const auto resumes = lireResumes(json);

    std::printf("| programme | médiane | min | max | rapport au plancher | rapport au registre vide | "
                "écart sur le registre vide | résumé seul | cible | atteinte |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|---|---|\n");
    for (const Programme &p : programmes) {
        const auto [base, groupe] = nomEtGroupe(p.nom);
        const auto v = vides.find(groupe);
        const Programme *vide = v == vides.end() ? nullptr : v->second;
        std::vector<double> rapports, rapportsVide, ecarts;
        for (std::size_t t = 0; t < p.ms.size(); ++t) {
            rapports.push_back(p.ms[t] / plancher.ms[t]);
            if (vide) {
                rapportsVide.push_back(p.ms[t] / vide->ms[t]);
                ecarts.push_back(p.ms[t] - vide->ms[t]);
            }
        }
        const auto [mini, maxi] = std::minmax_element(p.ms.begin(), p.ms.end());
        QString ecart = QStringLiteral("—"), resume = QStringLiteral("—"), cible = QStringLiteral("—"),
                atteinte = QStringLiteral("—");
        if (vide && &p != vide && &p != &plancher) {
            const double e = mediane(ecarts);
            ecart = nombre(e) + QStringLiteral(" ms");
            bool ok = false;
            const long long lignes = QString::fromStdString(base).toLongLong(&ok);
            // Le panneau seul sur le même fichier, pour information : mesuré dans chaque tour, ou lu
            // dans le JSON de Google Benchmark.
            std::optional<double> r;
            if (ok && p.resumes.size() == p.ms.size()) r = mediane(p.resumes);
            else if (ok && groupe.empty() && resumes.count(lignes)) r = resumes.at(lignes);
            if (r) resume = nombre(*r, *r < 1 ? 3 : 1) + QStringLiteral(" ms");
            if (ok) {
                // Paire par paire : un gros registre s'ouvre aussi vite qu'un vide.
                const double rv = mediane(rapportsVide);
                cible = QStringLiteral("≤ 1,1 × vide");
                atteinte = rv <= 1.1 ? QStringLiteral("oui") : QStringLiteral("non");
            }
        }
        const QString rapportVide =
            vide && &p != vide && &p != &plancher ? nombre(mediane(rapportsVide), 2) + QStringLiteral(" ×") : QStringLiteral("—");
        std::printf("| %s | %s ms | %s ms | %s ms | %s × | %s | %s | %s | %s | %s |\n", p.nom.c_str(),
                    qPrintable(nombre(mediane(p.ms))), qPrintable(nombre(*mini)), qPrintable(nombre(*maxi)),
                    qPrintable(nombre(mediane(rapports), 2)), qPrintable(rapportVide), qPrintable(ecart),
                    qPrintable(resume), qPrintable(cible), qPrintable(atteinte));
    }
    std::printf("\n%d tours comptés après un tour d'échauffement ; %zu programmes à tour de rôle%s.\n", tours, n,
                resumeSeul.empty() ? "" : " ; le panneau mesuré dans chaque tour, rapport tour par tour");
    return 0;
}
