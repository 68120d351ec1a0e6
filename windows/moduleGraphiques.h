// SPDX-License-Identifier: GPL-3.0-or-later
// La fenêtre des graphiques vit dans un module à part (kesmar-graphiques.so), chargé quand on
// la demande : Qt Charts et Qt Svg, dont elle seule se sert, ne retardent pas le démarrage.
// Voici tout ce que le programme en connaît : une fabrique, et l'endroit où la chercher.
#pragma once

#include "boites.h"
#include "modBD.h"

#include <QString>
#include <QtPlugin>

#include <memory>

class QPluginLoader;
class QWidget;

namespace kesmar {

// Ce que le module offre ; ses fenêtres n'ont pas de propriétaire.
class FabriqueGraphiques {
public:
    virtual ~FabriqueGraphiques() = default;
    virtual QWidget *NouvelleFenetre(ModBD &bd, BoitesMessages &boites) = 0;
    // Le compte choisi d'abord (celui de la fenêtre principale) ; 0 : tous les comptes.
    virtual void ChoisirCompte(QWidget *fenetre, int idCompte) = 0;
    // Relit les sélecteurs et recalcule le graphique montré.
    virtual void Actualiser(QWidget *fenetre) = 0;
};

// Le nom du fichier du module.
QString NomModuleGraphiques();

// Le dossier des modules d'un programme installé (ou construit) dans dossierProgramme : celui
// des bibliothèques de l'installation, pris par rapport au programme pour valoir sous tout
// préfixe ; le dossier de construction a la même disposition.
QString DossierModules(const QString &dossierProgramme);

// Le module des graphiques, chargé au premier appel de Fabrique() et gardé ensuite.
class ModuleGraphiques {
public:
    explicit ModuleGraphiques(QString dossier);
    ~ModuleGraphiques();
    // La fabrique, ou nullptr si le module est absent ou abîmé : « erreur » dit alors pourquoi,
    // en français. Un échec se retente à l'appel suivant (le module a pu être réinstallé).
    FabriqueGraphiques *Fabrique(QString &erreur);
    QString chemin() const;

private:
    QString dossier_;
    std::unique_ptr<QPluginLoader> chargeur_;
    FabriqueGraphiques *fabrique_ = nullptr;
};

}  // namespace kesmar

#define KESMAR_IID_GRAPHIQUES "fr.kesmar.kesmar.FabriqueGraphiques/1"
Q_DECLARE_INTERFACE(kesmar::FabriqueGraphiques, KESMAR_IID_GRAPHIQUES)
