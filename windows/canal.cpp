// SPDX-License-Identifier: GPL-3.0-or-later
#include "canal.h"

#include "verrou.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kesmar {

namespace {

const QByteArray kDemande = QByteArrayLiteral("montrer\n");
const QByteArray kReponse = QByteArrayLiteral("ok\n");
// Une ligne plus longue n'est pas une demande : le client est congédié.
constexpr qsizetype kLigneMax = 64;

// L'adresse d'une prise Unix ; faux si le chemin n'y tient pas.
bool adresse(const QString &chemin, sockaddr_un &a) {
    const QByteArray nom = QFile::encodeName(chemin);
    a = sockaddr_un{};
    a.sun_family = AF_UNIX;
    if (nom.isEmpty() || std::size_t(nom.size()) >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, nom.constData(), std::size_t(nom.size()));
    return true;
}

// Un descripteur fermé à la sortie de la portée.
struct Descripteur {
    int fd = -1;
    ~Descripteur() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

struct CanalProgramme::Client {
    QSocketNotifier *avis = nullptr;
    QByteArray tampon;
};

QString CheminCanal(const QString &cheminBase) {
    return QDir(DossierVerrous()).filePath(NomVerrou(cheminBase) + QStringLiteral(".canal"));
}

CanalProgramme::CanalProgramme(const QString &cheminBase, QObject *parent)
    : QObject(parent), chemin_(CheminCanal(cheminBase)) {}

CanalProgramme::~CanalProgramme() {
    for (auto &[fd, client] : clients_) {
        delete client->avis;
        ::close(fd);
    }
    if (prise_ >= 0) {
        delete attente_;
        ::close(prise_);
        // Le canal n'appartient qu'à celui qui tient le verrou : il part avec lui.
        ::unlink(QFile::encodeName(chemin_).constData());
    }
}

bool CanalProgramme::Ecouter() {
    if (prise_ >= 0) return true;
    sockaddr_un a;
    if (!adresse(chemin_, a)) return false;
    // Le verrou est pris : un canal restant est celui d'un programme tué, sans personne derrière.
    // Le dossier des verrous est privé (0700) : la prise n'a pas besoin de droits à elle.
    ::unlink(a.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    prise_ = fd;
    attente_ = new QSocketNotifier(prise_, QSocketNotifier::Read, this);
    connect(attente_, &QSocketNotifier::activated, this, &CanalProgramme::accepter);
    return true;
}

void CanalProgramme::accepter() {
    for (;;) {
        const int fd = ::accept4(prise_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;  // plus personne en attente (EAGAIN), ou un client parti avant d'être servi
        }
        auto client = std::make_unique<Client>();
        client->avis = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(client->avis, &QSocketNotifier::activated, this, [this, fd] { lire(fd); });
        clients_[fd] = std::move(client);
    }
}

void CanalProgramme::lire(int fd) {
    const auto it = clients_.find(fd);
    if (it == clients_.end()) return;
    QByteArray &tampon = it->second->tampon;
    for (;;) {
        char morceau[kLigneMax];
        const ssize_t n = ::recv(fd, morceau, sizeof morceau, 0);
        if (n > 0) {
            tampon.append(morceau, n);
            if (tampon.contains('\n') || tampon.size() >= kLigneMax) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // la suite viendra
        fermer(fd);  // parti sans finir sa ligne, ou erreur
        return;
    }
    const qsizetype fin = tampon.indexOf('\n');
    if (fin >= 0 && tampon.left(fin + 1) == kDemande) {
        emit montrer();
        ::send(fd, kReponse.constData(), std::size_t(kReponse.size()), MSG_NOSIGNAL);
    }
    // Servi, ou une demande inconnue : la connexion se ferme.
    fermer(fd);
}

void CanalProgramme::fermer(int fd) {
    const auto it = clients_.find(fd);
    if (it == clients_.end()) return;
    // Appelé depuis le signal de son propre avis : détruit plus tard.
    it->second->avis->setEnabled(false);
    it->second->avis->deleteLater();
    clients_.erase(it);
    ::close(fd);
}

bool DemanderDeMontrer(const QString &cheminBase, int attenteMs) {
    sockaddr_un a;
    if (!adresse(CheminCanal(cheminBase), a)) return false;
    const timeval delai{attenteMs / 1000, (attenteMs % 1000) * 1000};
    // Le premier prend son verrou puis ouvre son canal : entre les deux (ou si son canal est
    // encore celui d'un programme tué, qu'il va retirer), personne n'écoute. On réessaie donc
    // de le joindre un court moment avant de conclure qu'il ne répondra pas.
    QElapsedTimer depuis;
    depuis.start();
    const int essaisMs = std::min(attenteMs, 2000);
    Descripteur prise;
    for (;;) {
        prise.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (prise.fd < 0) return false;
        // Une file d'attente pleine fait attendre connect() et send() au plus ce délai.
        ::setsockopt(prise.fd, SOL_SOCKET, SO_SNDTIMEO, &delai, sizeof delai);
        if (::connect(prise.fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0) break;
        ::close(prise.fd);
        prise.fd = -1;
        if (depuis.elapsed() >= essaisMs) return false;
        QThread::msleep(20);
    }
    // Joint : il répond dès que sa boucle d'événements tourne, après le chargement du registre.
    for (qsizetype envoye = 0; envoye < kDemande.size();) {
        const ssize_t n = ::send(prise.fd, kDemande.constData() + envoye, std::size_t(kDemande.size() - envoye), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        envoye += n;
    }
    QByteArray recu;
    while (!recu.contains('\n') && recu.size() < kLigneMax) {
        pollfd p{prise.fd, POLLIN, 0};
        const int pret = ::poll(&p, 1, attenteMs);
        if (pret < 0 && errno == EINTR) continue;
        if (pret <= 0) return false;  // délai passé sans réponse
        char morceau[kLigneMax];
        const ssize_t n = ::recv(prise.fd, morceau, sizeof morceau, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // fermé sans répondre
        recu.append(morceau, n);
    }
    return recu.left(recu.indexOf('\n') + 1) == kReponse;
}

}  // namespace kesmar
