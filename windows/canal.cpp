// SPDX-License-Identifier: GPL-3.0-or-later
#include "canal.h"

#include "verrou.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>

namespace kesmar {

namespace {
const QByteArray kDemande = QByteArrayLiteral("montrer\n");
const QByteArray kReponse = QByteArrayLiteral("ok\n");
}  // namespace

QString CheminCanal(const QString &cheminBase) {
    return QDir(DossierVerrous()).filePath(NomVerrou(cheminBase) + QStringLiteral(".canal"));
}

CanalProgramme::CanalProgramme(const QString &cheminBase, QObject *parent)
    : QObject(parent), chemin_(CheminCanal(cheminBase)), serveur_(new QLocalServer(this)) {
    // Le dossier des verrous est privé (0700) : le canal n'a pas besoin des droits restreints
    // de Qt, qui le créent dans un dossier provisoire puis le déplacent.
    connect(serveur_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = serveur_->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (!s->canReadLine()) return;
                const QByteArray ligne = s->readLine(64);
                if (ligne != kDemande) {
                    s->disconnectFromServer();
                    return;
                }
                emit montrer();
                s->write(kReponse);
                s->flush();
                s->disconnectFromServer();
            });
        }
    });
}

CanalProgramme::~CanalProgramme() = default;

bool CanalProgramme::Ecouter() {
    QLocalServer::removeServer(chemin_);
    return serveur_->listen(chemin_);
}

bool DemanderDeMontrer(const QString &cheminBase, int attenteMs) {
    QLocalSocket s;
    // Le premier prend son verrou puis ouvre son canal : entre les deux (ou si son canal est
    // encore celui d'un programme tué, qu'il va retirer), personne n'écoute. On réessaie donc
    // de le joindre un court moment avant de conclure qu'il ne répondra pas.
    QElapsedTimer depuis;
    depuis.start();
    const int essaisMs = std::min(attenteMs, 2000);
    for (;;) {
        s.connectToServer(CheminCanal(cheminBase));
        if (s.waitForConnected(attenteMs)) break;
        if (depuis.elapsed() >= essaisMs) return false;
        QThread::msleep(20);
    }
    // Joint : il répond dès que sa boucle d'événements tourne, après le chargement du registre.
    s.write(kDemande);
    if (!s.waitForBytesWritten(attenteMs)) return false;
    while (!s.canReadLine())
        if (!s.waitForReadyRead(attenteMs)) return false;
    return s.readLine(64) == kReponse;
}

}  // namespace kesmar
