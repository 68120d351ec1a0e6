// SPDX-License-Identifier: GPL-3.0-or-later
// Un seul kesmar par registre : le premier, qui tient le verrou du fichier, écoute sur une
// prise Unix dans le dossier des verrous ; un second démarrage sur le même fichier lui demande
// de montrer sa fenêtre, puis s'arrête. Des appels POSIX et un QSocketNotifier : aucune
// bibliothèque de plus à charger au démarrage.
#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QSocketNotifier;

namespace kesmar {

// Le chemin du canal d'un registre (à côté de son verrou).
QString CheminCanal(const QString &cheminBase);

class CanalProgramme : public QObject {
    Q_OBJECT
public:
    explicit CanalProgramme(const QString &cheminBase, QObject *parent = nullptr);
    ~CanalProgramme() override;
    // Ouvre le canal ; à appeler une fois le verrou pris (un canal laissé par un programme
    // tué est alors retiré sans risque). Faux s'il n'a pas pu être ouvert.
    bool Ecouter();

signals:
    // Un second démarrage demande la fenêtre.
    void montrer();

private:
    struct Client;
    void accepter();
    void lire(int fd);
    void fermer(int fd);

    QString chemin_;
    int prise_ = -1;
    QSocketNotifier *attente_ = nullptr;
    std::map<int, std::unique_ptr<Client>> clients_;
};

// Demande au programme qui a le registre ouvert de montrer sa fenêtre ; vrai s'il a répondu.
// Il peut ne pas écouter encore (il vient de prendre le verrou) ou lire encore un gros
// registre : on réessaie de le joindre, puis on attend sa réponse, chaque fois au plus
// attenteMs.
bool DemanderDeMontrer(const QString &cheminBase, int attenteMs = 10000);

}  // namespace kesmar
