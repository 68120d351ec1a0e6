// SPDX-License-Identifier: GPL-3.0-or-later
// Démarrage du programme : conversion d'un ancien fichier Access trouvé à la place du fichier
// de données, puis copie de sécurité du jour une fois la fenêtre principale montrée.
#pragma once

#include "boites.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QWidget;

namespace kesmar {

class CopieEnLigne;

// Ce qui convertit un ancien fichier (.mdb) en nouveau fichier de données.
class Convertisseur {
public:
    virtual ~Convertisseur() = default;
    // Vrai si le nouveau fichier est en place ; « message » dit alors ce qui mérite d'être su
    // (transactions reprises que le programme ne peut pas montrer), sinon pourquoi c'est manqué.
    virtual bool Convertir(const QString &ancien, const QString &nouveau, QString &message) = 0;
    // Vrai si la dernière conversion manquée l'a été parce que l'utilisateur l'a annulée : rien
    // n'a échoué, et on ne le dit pas comme un échec.
    virtual bool DerniereAnnulee() const { return false; }
};

// La boîte qui suit une conversion manquée : « Information » si elle a été annulée, « Erreur » sinon.
void DireConversionManquee(BoitesMessages &boites, QWidget *parent, const Convertisseur &convertisseur,
                           const QString &ancien, const QString &message);

// La conversion par « kesmar-base importer », lancé comme processus enfant : une faute de
// lecture d'un ancien fichier bizarre ne peut pas arrêter le programme. Une fenêtre de
// progression la montre ; « Annuler » arrête l'enfant et ne laisse aucun fichier.
class ConvertisseurProcessus : public Convertisseur {
public:
    explicit ConvertisseurProcessus(QString outil) : outil_(std::move(outil)) {}
    bool Convertir(const QString &ancien, const QString &nouveau, QString &message) override;
    bool DerniereAnnulee() const override { return annulee_; }

private:
    QString outil_;
    bool annulee_ = false;
};

// L'outil kesmar-base : à côté du programme (installé), dans ../base (dossier de construction),
// ou dans le PATH. "" s'il est introuvable.
QString TrouverOutilBase(const QString &dossierProgramme);

// Le pourcentage d'une ligne de progression de l'outil (« Progression : 37 % »), -1 sinon.
int LireProgression(const QString &ligne);

// L'ancien fichier à proposer : Transactions.mdb dans le dossier du fichier de données, quand
// ce fichier n'existe pas. "" sinon.
QString AncienFichierAConvertir(const QString &cheminBase);

// Avant l'ouverture : si le fichier de données manque et qu'un ancien fichier est à côté,
// demande s'il faut le convertir et le convertit. Faux si le programme doit s'arrêter
// (une boîte « Erreur » a dit pourquoi) ; vrai sinon (le fichier manquant, s'il manque encore,
// est alors signalé par l'ouverture elle-même).
bool PreparerFichierDonnees(const QString &cheminBase, BoitesMessages &boites, Convertisseur &convertisseur);

// La copie de sécurité du jour, faite quelques pages à la fois sur une minuterie, par une
// connexion à elle : la fenêtre reste disponible, et une reconnexion du programme ne la gêne
// pas. Un échec ne s'affiche qu'une fois et n'arrête jamais le programme.
class SauvegardeQuotidienne : public QObject {
    Q_OBJECT
public:
    SauvegardeQuotidienne(QString cheminBase, BoitesMessages &boites, QWidget *fenetre = nullptr);
    ~SauvegardeQuotidienne() override;

    // Lance la copie du jour si aucune n'existe pour ce jour ; faux s'il n'y a rien à faire
    // ou si elle n'a pas pu commencer.
    bool Demarrer(const QDate &jour);
    bool enCours() const { return copie_ != nullptr; }
    // Pages copiées à chaque tour de la minuterie.
    int pagesParEtape = 16;

signals:
    void terminee(bool reussie);

private:
    void etape();
    void echouer(const QString &cause);

    QString cheminBase_;
    BoitesMessages &boites_;
    QWidget *fenetre_;
    QTimer minuterie_;
    std::unique_ptr<CopieEnLigne> copie_;
    QString destination_;
    QDate jour_;
    bool erreurMontree_ = false;
};

}  // namespace kesmar
