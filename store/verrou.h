// SPDX-License-Identifier: GPL-3.0-or-later
// Un seul programme à la fois écrit dans un registre : le verrou, pris par kesmar pendant
// toute son exécution et par chaque commande de kesmar-base qui écrit, est un QLockFile
// dans le dossier d'exécution de l'utilisateur, nommé d'après le chemin canonique du
// fichier. Deux fichiers différents s'ouvrent donc en même temps, un lien ou un autre
// chemin vers le même fichier donne le même verrou, et celui d'un programme tué (son
// processus n'existe plus) est repris au démarrage suivant.
#pragma once

#include <QLockFile>
#include <QString>

namespace kesmar {

// Le chemin canonique d'un registre ; pour un fichier qui n'existe pas encore, celui de
// son dossier suivi de son nom.
QString CheminCanonique(const QString &cheminBase);

// Le dossier des verrous : $XDG_RUNTIME_DIR (privé, vidé à la fin de la session), sinon
// un dossier privé dans le dossier temporaire.
QString DossierVerrous();

// Le nom commun du verrou et du canal d'un registre, tiré de son chemin canonique.
QString NomVerrou(const QString &cheminBase);

class VerrouRegistre {
public:
    enum class Etat {
        Pris,        // ce processus tient le verrou
        Programme,   // kesmar (ou un autre processus que kesmar-base) a le fichier ouvert
        Outil,       // une commande de kesmar-base est en train d'écrire
        Impossible,  // le verrou ne peut pas être créé (dossier absent ou en lecture seule)
    };

    explicit VerrouRegistre(const QString &cheminBase);
    VerrouRegistre(const VerrouRegistre &) = delete;
    VerrouRegistre &operator=(const VerrouRegistre &) = delete;
    ~VerrouRegistre();  // rend le verrou s'il est tenu

    // Essaie de prendre le verrou, en attendant au plus attenteMs millisecondes.
    Etat Prendre(int attenteMs = 0);
    bool pris() const { return fichier_.isLocked(); }
    // Le chemin du fichier de verrou (pour les messages et les tests).
    QString chemin() const { return chemin_; }

private:
    QString chemin_;
    QLockFile fichier_;
};

}  // namespace kesmar
