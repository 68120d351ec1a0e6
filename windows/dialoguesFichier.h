// SPDX-License-Identifier: GPL-3.0-or-later
// Choix d'un fichier à écrire, passé aux fenêtres par leur constructeur : le programme montre
// le dialogue de Qt, les tests répondent à sa place.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace kesmar {

class DialoguesFichier {
public:
    struct Choix {
        QString chemin;
        int filtre = 0;  // position du filtre choisi dans la liste donnée
    };
    virtual ~DialoguesFichier() = default;
    // Dialogue « Enregistrer sous » : « propose » est le chemin complet proposé, « filtres » les
    // formes offertes (« Tableur (CSV ;) (*.csv) »…), la première choisie d'avance. Rien si
    // l'utilisateur annule. Le dialogue ne pose pas lui-même la question du remplacement :
    // la fenêtre la pose, avec les boîtes du programme.
    virtual std::optional<Choix> Enregistrer(QWidget *parent, const QString &titre, const QString &propose,
                                             const QStringList &filtres) = 0;
};

// Le vrai dialogue (QFileDialog) ; l'extension du filtre choisi est ajoutée à un nom qui n'en a pas.
class DialoguesFichierQt : public DialoguesFichier {
public:
    std::optional<Choix> Enregistrer(QWidget *parent, const QString &titre, const QString &propose,
                                     const QStringList &filtres) override;
};

// Le dossier des documents de l'utilisateur, ou son dossier personnel s'il n'y en a pas.
QString DossierDocuments();

// Le dossier à proposer pour un fichier de ce genre (« export », « image ») : celui du dernier
// fichier choisi, s'il existe encore ; sinon les documents.
QString DossierPropose(const QString &genre);
// Retient le dossier du fichier choisi, dans les réglages du programme, pour la prochaine fois.
void RetenirDossier(const QString &genre, const QString &fichier);

}  // namespace kesmar
