// SPDX-License-Identifier: GPL-3.0-or-later
// « Rapprocher un compte » : la date et le solde du relevé, les transactions non rapprochées
// jusqu'à cette date, une case à cocher par transaction, et les quatre chiffres tenus à jour
// à chaque coche sans relire la base (les montants sont gardés en mémoire).
#pragma once

#include "boites.h"
#include "comptes.h"
#include "modBD.h"
#include "rapprochement.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace kesmar {

// Les lignes listées d'un Pointage ; la dernière colonne est la case à cocher.
class ModelePointage : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Colonne { ColDate, ColDetails, ColType, ColMontant, ColPointee, NbColonnes };

    explicit ModelePointage(QObject *parent = nullptr);
    // Le modèle lit et coche ce pointage (gardé par la fenêtre) ; remise à zéro de la liste.
    void montrer(Pointage *pointage);
    void rafraichir();  // après un changement de date : les lignes listées changent

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Coche ou décoche la ligne r.
    void basculer(int r);

signals:
    void cochesChangees();

private:
    Pointage *pointage_ = nullptr;
};

class frmRapprochement : public QDialog {
    Q_OBJECT
public:
    // idCompteInitial : le compte choisi dans la fenêtre principale, proposé d'abord.
    // apresEcriture : appelé après chaque écriture faite par la fenêtre.
    frmRapprochement(ModBD &bd, BoitesMessages &boites, int idCompteInitial, std::function<void()> apresEcriture,
                     QWidget *parent = nullptr);
    ~frmRapprochement() override;

    // Comptes, puis lecture du compte proposé. Faux si la base n'a pu être lue
    // (une boîte « Erreur » l'a dit) : la fenêtre ne doit pas être montrée.
    bool Form_Load();

    const Pointage &pointage() const { return pointage_; }
    ModelePointage *modele() const { return modelePointage; }

    // Contrôles, sous leurs noms.
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8;
    QComboBox *cboCompte;
    QLineEdit *txtDateReleve, *txtSoldeReleve;
    QLabel *lblDernierRapprochement, *lblChangement;
    QTreeView *lstTransactions;
    QLabel *lblNbTransactions;
    QGroupBox *Frame1;
    QLabel *lblSoldeDepart, *lblPointe, *lblSoldePointe, *lblEcart;
    QPushButton *cmdDefaire, *cmdAnnuler, *cmdPlusTard, *cmdTerminer;

public slots:
    void cboCompte_Click();
    void cmdTerminer_Click();
    void cmdPlusTard_Click();
    void cmdAnnuler_Click();
    void cmdDefaire_Click();
    // Échap et la case de fermeture : comme « Annuler ».
    void reject() override;

protected:
    bool eventFilter(QObject *objet, QEvent *event) override;

private:
    // Lit le compte ; faux si la base n'a pu être lue (boîte « Erreur » montrée).
    bool chargerCompte(int idCompte, bool valeursParDefaut);
    void dateChangee();
    void soldeChange();
    void afficherEntete();
    void afficherChiffres();
    bool abandonnerCoches(const QString &question);
    int idCompteChoisi() const;

    ModBD &bd;
    BoitesMessages &boites;
    int idCompteInitial;
    std::function<void()> apresEcriture;
    Pointage pointage_;
    ModelePointage *modelePointage;
    int positionCompte = -1;  // le compte montré (pour revenir dessus si l'on garde ses coches)
    bool compteLu = false;
};

// Avant de déplacer vers un autre compte les transactions d'un compte (fenêtre « Comptes et
// catégories ») : si certaines sont rapprochées, la question du dialogue de modification
// (« Non » par défaut). Faux : rien ne doit être écrit. Un déplacement de catégorie ne change
// aucun rapprochement : pas de question.
bool AccepterDeplacementRapproche(ModBD &bd, BoitesMessages &boites, QWidget *parent, const Deplacement &d);

}  // namespace kesmar
