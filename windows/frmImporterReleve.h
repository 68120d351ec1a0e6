// SPDX-License-Identifier: GPL-3.0-or-later
// « Importer un relevé » : l'aperçu d'un relevé bancaire avant l'import. Chaque ligne lue y
// est « Nouvelle », « Déjà présente » ou « Refusée » ; les nouvelles sont cochées, l'utilisateur
// décoche ou coche à son gré, puis importe en une écriture. Un OFX qui a plusieurs comptes de
// la banque donne un aperçu par compte.
#pragma once

#include "boites.h"
#include "modBD.h"
#include "releve.h"
#include "releves.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableView;

namespace kesmar {

// Lit (ou relit, avec d'autres réglages) un relevé ; lève releves::ErreurReleve (phrase complète).
using LecteurReleve = std::function<releves::Releve(const QString &chemin, const releves::Options &options)>;

class Proposeur;

// La catégorie d'une ligne de l'aperçu : celle d'une règle, la proposition sûre de l'appris, ou
// le choix de l'utilisateur ; sinon aucune, avec la meilleure idée pour l'infobulle seulement.
struct CategorieApercu {
    std::optional<std::int64_t> id;     // écrite avec la ligne
    bool parRegle = false, choisie = false;
    double confiance = 0;
    std::optional<std::int64_t> idee;   // sans catégorie : la meilleure idée…
    double confianceIdee = 0;           // … et sa confiance
};

// Les lignes de l'aperçu : case à cocher, ligne du fichier, date, type, montant, détails,
// catégorie (que l'utilisateur change dans la cellule), état.
class ModeleReleve : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Colonne { Coche, Numero, Date, Type, Montant, Details, Categorie, Etat, NbColonnes };
    using QAbstractTableModel::QAbstractTableModel;
    void Remplir(std::vector<releves::Ligne> lignes, std::vector<ApercuOperation> apercu);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &valeur, int role) override;

    const std::vector<releves::Ligne> &lignes() const { return lignes_; }
    const std::vector<ApercuOperation> &apercu() const { return apercu_; }
    const std::vector<bool> &cochees() const { return cochees_; }
    void Cocher(int ligne, bool coche);
    // Les catégories de chaque ligne lisible, proposées pour ce compte ; les catégories du registre.
    void ProposerCategories(Proposeur &proposeur, int idCompte, std::vector<Entree> categories);
    const std::vector<CategorieApercu> &categoriesLignes() const { return categoriesLignes_; }
    // Remet les catégories choisies à la main (mêmes lignes, autre comparaison).
    void GarderChoix(const std::vector<CategorieApercu> &avant);
    const std::vector<Entree> &categories() const { return categories_; }
    // Les opérations à écrire, chacune avec la catégorie que montre sa cellule.
    std::vector<OperationReleve> operations() const;

signals:
    void cochesChangees();

private:
    std::vector<releves::Ligne> lignes_;
    std::vector<ApercuOperation> apercu_;
    std::vector<bool> cochees_;
    std::vector<CategorieApercu> categoriesLignes_;
    std::vector<Entree> categories_;
    QString nomCategorie(std::optional<std::int64_t> id) const;
};

class frmImporterReleve : public QDialog {
    Q_OBJECT
public:
    // releve : déjà lu (par l'enfant) ; compteBanque : le compte de la banque montré ("" : toutes
    // les lignes) ; idCompteDefaut : le compte choisi dans la fenêtre principale ; lecteur : pour
    // relire un CSV ou un QIF quand un réglage change.
    frmImporterReleve(ModBD &bd, BoitesMessages &boites, QString chemin, releves::Releve releve, QString compteBanque,
                      int idCompteDefaut, LecteurReleve lecteur, QWidget *parent = nullptr);
    ~frmImporterReleve() override;

    // Un OFX à plusieurs comptes de la banque : « compte 1 sur 2 » à côté du compte montré.
    void MontrerPosition(int position, int nombre);
    // Après un import réussi : ce qui a été écrit et reconnu.
    const ResultatImport &resultat() const { return resultat_; }
    const releves::Releve &releve() const { return releve_; }
    ModeleReleve *modele() const { return modele_; }
    int nbCochees() const;

    // Contrôles.
    QLabel *lblFichier, *lblCompteBanque, *lblAChoisir, *lblNombres;
    QComboBox *cboCompte;
    QGroupBox *fraReglages;
    QComboBox *cboEncodage, *cboSeparateur, *cboColDate, *cboFormatDate, *cboGenreMontant, *cboColMontant,
        *cboColDebit, *cboColCredit, *cboColDetails, *cboDecimale;
    QCheckBox *chkEntete;
    QTableView *tblLignes;
    QPushButton *cmdImporter, *cmdAnnuler;
    QCheckBox *chkLierVirements;  // lier à l'import les virements proposés

public slots:
    void cboCompte_Click();
    void cmdImporter_Click();
    // Un réglage a changé : le fichier est relu avec les réglages montrés.
    void Reglages_Change();

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override;

private:
    void montrerReleve();
    void montrerReglages();
    void ajusterEtat();
    releves::Options reglagesMontres() const;
    void comparer();
    void compter();

    ModBD &bd;
    BoitesMessages &boites;
    QString chemin_;
    releves::Releve releve_;
    QString compteBanque_;
    LecteurReleve lecteur_;
    ModeleReleve *modele_;
    ResultatImport resultat_;
    // La boîte d'avancement de l'import (l'appris refait dans l'écriture), sur cette fenêtre.
    Avancement avancement_;
    bool remplissage_ = false;
    QString position_;
};

// Tout l'import depuis le menu : lit le fichier dans l'enfant, reprend la correspondance
// gardée d'un CSV, puis un aperçu par compte de la banque. Vrai si quelque chose a été écrit.
bool ImporterReleveDepuis(QWidget *parent, ModBD &bd, BoitesMessages &boites, const QString &chemin, int idCompteDefaut,
                          const LecteurReleve &lecteur);

}  // namespace kesmar
