// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmModifierTransaction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <optional>

namespace kesmar {

namespace {

constexpr int kLongueurDate = 10;

}  // namespace

frmModifierTransaction::frmModifierTransaction(ModBD &bd_, BoitesMessages &boites_, QWidget *parent)
    : QDialog(parent), bd(bd_), boites(boites_) {
    setWindowTitle(QStringLiteral("Modifier une transaction"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Ni la liste ni la fenêtre principale ne prennent de saisie tant qu'il est ouvert.
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(Twips(0, 0, 5160, 5265).size());

    Frame1 = new QGroupBox(QStringLiteral("Transactions"), this);
    Frame1->setGeometry(Twips(120, 120, 4935, 4455));
    Label2 = Etiquette(Frame1, QStringLiteral("Date :"), Twips(120, 360, 855, 375));
    txtDateTransaction = new QLineEdit(Frame1);
    txtDateTransaction->setGeometry(Twips(960, 360, 2055, 285));
    txtDateTransaction->setMaxLength(kLongueurDate);
    txtDateTransaction->setToolTip(QStringLiteral("AAAA-MM-JJ"));
    Label3 = Etiquette(Frame1, QStringLiteral("Détails :"), Twips(120, 720, 855, 255));
    Label6 = Etiquette(Frame1, QStringLiteral("(optionnel)"), Twips(120, 960, 855, 255));
    txtDetailsTransaction = new QPlainTextEdit(Frame1);
    txtDetailsTransaction->setGeometry(Twips(960, 720, 3855, 1605));
    txtDetailsTransaction->setToolTip(QStringLiteral("Informations sur la transaction (optionnel)"));
    txtDetailsTransaction->setTabChangesFocus(true);
    Label4 = Etiquette(Frame1, QStringLiteral("Type de transaction :"), Twips(120, 2400, 1935, 255));
    optDepot = new QRadioButton(QStringLiteral("Dépôt"), Frame1);
    optDepot->setGeometry(Twips(960, 2640, 735, 255));
    optDepot->setChecked(true);
    optRetrait = new QRadioButton(QStringLiteral("Retrait"), Frame1);
    optRetrait->setGeometry(Twips(2160, 2640, 855, 255));
    Label1 = Etiquette(Frame1, QStringLiteral("Montant :"), Twips(120, 3000, 855, 255));
    txtMontantTransaction = new QLineEdit(QStringLiteral("0"), Frame1);
    txtMontantTransaction->setGeometry(Twips(1080, 3000, 855, 285));
    txtMontantTransaction->setAlignment(Qt::AlignRight);
    // Le « $ » suit le montant, sur sa ligne, comme dans la fenêtre principale.
    Label5 = Etiquette(Frame1, QStringLiteral("$"), Twips(1965, 3040, 135, 255));
    Label7 = Etiquette(Frame1, QStringLiteral("Catégorie :"), Twips(120, 3480, 855, 255));
    cboCategorie = new QComboBox(Frame1);
    cboCategorie->setGeometry(Twips(1080, 3480, 3735, 315));
    chkDelTransaction = new QCheckBox(QStringLiteral("Effacer cette transaction"), Frame1);
    chkDelTransaction->setGeometry(Twips(120, 3960, 2175, 255));
    // Marque et texte ensemble dépassent de quelques pixels ce que donnent les twips ; la place à droite est libre.
    for (QWidget *w : std::initializer_list<QWidget *>{optDepot, optRetrait, chkDelTransaction})
        w->resize(qMax(w->width(), w->sizeHint().width()), w->height());

    // Enfant du dialogue et non du cadre, posé sur le cadre à côté du montant.
    cboCompte = new QComboBox(this);
    cboCompte->setGeometry(Twips(2640, 3120, 2295, 315));
    cboCompte->raise();

    cmdAnnuler = Bouton(this, QStringLiteral("Annuler"), Twips(2880, 4800, 975, 375));
    cmdOK = Bouton(this, QStringLiteral("OK"), Twips(4080, 4800, 975, 375));

    // Ordre de tabulation : la case et les sélecteurs viennent après les deux boutons.
    QWidget *ordre[] = {txtDateTransaction, txtDetailsTransaction, optDepot,  optRetrait,   txtMontantTransaction,
                        cmdAnnuler,         cmdOK,                 chkDelTransaction, cboCompte, cboCategorie};
    for (std::size_t i = 0; i + 1 < std::size(ordre); ++i) setTabOrder(ordre[i], ordre[i + 1]);
    setTabOrder(cboCategorie, txtDateTransaction);
    txtDateTransaction->setFocus();

    txtDateTransaction->installEventFilter(this);
    // Raccourcir un texte chargé trop long reste possible ; le rallonger au-delà de 10 ne l'est pas.
    connect(txtDateTransaction, &QLineEdit::textEdited, this, [this](const QString &t) {
        txtDateTransaction->setMaxLength(qMax(kLongueurDate, static_cast<int>(t.size())));
    });
    // Un compte choisi par l'utilisateur remplace le compte disparu de la transaction.
    connect(cboCompte, &QComboBox::activated, this, [this] { compteAbsent = false; });
    connect(cmdAnnuler, &QPushButton::clicked, this, &frmModifierTransaction::cmdAnnuler_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmModifierTransaction::cmdOK_Click);
}

frmModifierTransaction::~frmModifierTransaction() = default;

bool frmModifierTransaction::Form_Load() { return ChargerTransaction(bd.indexTransactionCourante); }

void frmModifierTransaction::afficherDate(const QString &texte) {
    // setText tronque à maxLength : la limite est d'abord élargie à la longueur du texte.
    txtDateTransaction->setMaxLength(qMax(kLongueurDate, static_cast<int>(texte.size())));
    txtDateTransaction->setText(texte);
}

bool frmModifierTransaction::ChargerTransaction(int indexTransaction) {
    std::optional<TransactionLue> t;
    std::vector<Entree> comptes, categories;
    try {
        t = bd.LireTransaction(indexTransaction);
        comptes = bd.LireComptes();
        categories = bd.LireCategories();
        // Une transaction rapprochée : OK posera une question avant de la changer.
        rapprochementCharge = RapprochementDeTransaction(bd.base(), indexTransaction);
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, parentWidget(), QStringLiteral("La transaction n'a pas pu être lue"), e);
        return false;
    } catch (const Refus &r) {
        AfficherRefus(boites, parentWidget(), QStringLiteral("La transaction n'a pas pu être lue"), r);
        return false;
    }

    std::optional<std::int64_t> compte;
    Valeur categorie;  // Null : aucune
    transactionTrouvee = t.has_value();
    typeGarde.reset();
    categorieGardee.reset();
    posCategorieAbsente = -1;
    if (t) {
        afficherDate(TexteValeur(t->date));
        const QString type = t->type.estTexte() ? t->type.versTexte() : QString();
        if (type == kDepot) optDepot->setChecked(true);
        else if (type == kRetrait) optRetrait->setChecked(true);
        else {
            // Un autre type : aucune option cochée, et OK le réécrit tel quel tant que l'utilisateur
            // n'en coche pas une.
            typeGarde = t->type;
            for (QRadioButton *o : {optDepot, optRetrait}) {
                o->setAutoExclusive(false);
                o->setChecked(false);
                o->setAutoExclusive(true);
            }
        }
        // Un montant Null reste vide plutôt que de devenir 0 sans qu'on l'ait tapé.
        // Un très grand ou très petit montant s'écrit sans exposant, pour que OK le relise.
        txtMontantTransaction->setText(t->montant.estNull()                               ? QString()
                                       : t->montant.estReel() || t->montant.estEntier() ? TexteMontantSaisie(t->montant.versDouble())
                                                                                        : TexteValeur(t->montant));
        txtDetailsTransaction->setPlainText(TexteValeur(t->details));
        if (!t->idCompte.estNull()) compte = t->idCompte.versEntier();
        // Toute catégorie autre que 0 est cherchée : un id négatif existant ne doit pas être effacé par OK.
        const bool zero = (t->idCategorie.estEntier() || t->idCategorie.estReel()) && t->idCategorie.versDouble() == 0;
        if (!t->idCategorie.estNull() && !zero) categorie = t->idCategorie;
    }

    cboCompte->clear();
    cboCategorie->clear();
    int posCompte = 0;
    bool compteVu = false;
    for (std::size_t p = 0; p < comptes.size(); ++p) {
        cboCompte->addItem(comptes[p].nom, comptes[p].id);
        if (compte && comptes[p].id == *compte && !compteVu) {
            posCompte = static_cast<int>(p);
            compteVu = true;
        }
    }
    compteAbsent = t.has_value() && !compteVu;
    int posCategorie = 0;
    const bool categorieEntiere =
        categorie.estEntier() || (categorie.estReel() && categorie.versDouble() == static_cast<double>(categorie.versEntier()));
    if (!categories.empty()) {
        cboCategorie->addItem(QStringLiteral(" "), 0);
        for (std::size_t p = 0; p < categories.size(); ++p) {
            cboCategorie->addItem(categories[p].nom, categories[p].id);
            if (categorieEntiere && categories[p].id == categorie.versEntier() && posCategorie == 0)
                posCategorie = static_cast<int>(p) + 1;
        }
    }
    if (!categorie.estNull() && posCategorie == 0) {
        // La catégorie n'existe plus : elle reste choisie, sous son numéro, et OK la garde ;
        // l'entrée vide l'efface.
        if (cboCategorie->count() == 0) cboCategorie->addItem(QStringLiteral(" "), 0);
        categorieGardee = categorie;
        posCategorieAbsente = cboCategorie->count();
        posCategorie = posCategorieAbsente;
        cboCategorie->addItem(categorieEntiere ? QStringLiteral("(catégorie n° %1 absente)").arg(categorie.versEntier())
                                               : QStringLiteral("(catégorie « %1 » absente)").arg(categorie.versTexte()),
                              0);
    }
    cboCompte->setCurrentIndex(cboCompte->count() > 0 ? posCompte : -1);
    cboCategorie->setCurrentIndex(cboCategorie->count() > 0 ? posCategorie : -1);
    return true;
}

void frmModifierTransaction::erreur(const QString &message) {
    boites.Afficher(this, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"), message);
}

void frmModifierTransaction::txtDateTransaction_KeyUp(int KeyCode) {
    if (KeyCode == 27) reject();  // rien n'est enregistré
}

void frmModifierTransaction::cmdAnnuler_Click() { reject(); }

void frmModifierTransaction::cmdOK_Click() {
    bd.modificationsFaites = true;
    const int indexTransaction = bd.indexTransactionCourante;

    if (chkDelTransaction->isChecked()) {
        // Les autres champs sont ignorés, même invalides.
        if (!accepterSiRapprochee()) return;
        if (boites.DemanderOuiNon(this, QStringLiteral("Confirmation"),
                                  QStringLiteral("Êtes-vous sûr de vouloir supprimer cette transaction?"))) {
            try {
                bd.SupprimerTransaction(indexTransaction);
            } catch (const ErreurBD &e) {
                AfficherErreurBD(boites, this, QStringLiteral("La transaction n'a pas été supprimée"), e);
                return;  // le dialogue reste ouvert
            } catch (const Refus &r) {
                AfficherRefus(boites, this, QStringLiteral("La transaction n'a pas été supprimée"), r);
                return;  // le dialogue reste ouvert
            }
        }
        accept();
        return;
    }

    const int q = cboCategorie->currentIndex();
    const Valeur idCategorie = q >= 0 && q == posCategorieAbsente ? *categorieGardee
                               : q < 0                             ? Valeur()
                                                                   : Valeur(static_cast<std::int64_t>(cboCategorie->currentData().toLongLong()));
    QString message;
    bool ok = true;
    const QString dateTexte = txtDateTransaction->text();
    if (!DateValide(dateTexte)) {
        message = QStringLiteral("La date n'est pas valide");
        ok = false;
    }
    const QString details = txtDetailsTransaction->toPlainText();
    // Aucune option cochée : le type du fichier, réécrit tel quel.
    const Valeur typeTransaction = optDepot->isChecked()   ? Valeur(kDepot)
                                   : optRetrait->isChecked() ? Valeur(kRetrait)
                                                             : typeGarde.value_or(Valeur(kDepot));
    double montant = 0;
    if (!LireMontant(txtMontantTransaction->text(), montant)) {
        message = QStringLiteral("Le montant n'est pas numérique");
        ok = false;
    }
    if (!ok) {
        erreur(message);
        return;
    }

    // Le compte enregistré est celui dont le nom est affiché, et il doit encore exister.
    const int p = cboCompte->currentIndex();
    if (p < 0) {
        erreur(QStringLiteral("Aucun compte n'est choisi : le fichier de données n'a aucun compte."));
        return;
    }
    if (compteAbsent) {
        erreur(QStringLiteral("Le compte de cette transaction n'existe plus dans le fichier de données. "
                              "Choisissez-en un autre ; rien n'a été modifié."));
        return;
    }
    const int idCompte = cboCompte->itemData(p).toInt();
    try {
        if (!bd.CompteExiste(idCompte)) {
            erreur(QStringLiteral("Le compte « %1 » n'existe plus dans le fichier de données. "
                                  "Choisissez-en un autre ; rien n'a été modifié.")
                       .arg(cboCompte->itemText(p)));
            return;
        }
        if (!bd.LireTransaction(indexTransaction)) {
            // Supprimée entre-temps par un autre programme : rien à modifier, la liste sera refaite.
            erreur(QStringLiteral("Cette transaction n'existe plus dans le fichier de données : "
                                  "elle n'a pas été modifiée."));
            accept();
            return;
        }
        if (!accepterSiRapprochee()) return;
        bd.MettreAJourTransaction(indexTransaction, dateTexte, details, typeTransaction, montant, idCompte,
                                  idCategorie);
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("La transaction n'a pas été modifiée"), e);
        return;  // le dialogue reste ouvert avec ce qui a été tapé
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("La transaction n'a pas été modifiée"), r);
        return;  // le dialogue reste ouvert avec ce qui a été tapé
    }
    accept();
}

bool frmModifierTransaction::accepterSiRapprochee() {
    // « Non » (le défaut, Échap) : rien n'est écrit, le dialogue reste ouvert tel quel.
    return !rapprochementCharge ||
           boites.DemanderOuiNon(this, QStringLiteral("Confirmation"),
                                 QStringLiteral("Cette transaction fait partie du rapprochement du %1. "
                                                "La modifier quand même ?")
                                     .arg(rapprochementCharge->dateReleve));
}

bool frmModifierTransaction::eventFilter(QObject *objet, QEvent *event) {
    if (objet == txtDateTransaction && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const auto *touche = static_cast<QKeyEvent *>(event);
        if (touche->key() == Qt::Key_Escape && !touche->isAutoRepeat()) {
            // Seul un Échap enfoncé dans la date compte : celui qui ferme une boîte de message
            // et se relâche dans la date ne ferme pas le dialogue.
            if (event->type() == QEvent::KeyPress) echapDansDate = true;
            else if (echapDansDate) txtDateTransaction_KeyUp(27);
        }
    }
    return QDialog::eventFilter(objet, event);
}

void frmModifierTransaction::keyPressEvent(QKeyEvent *event) {
    // Ni bouton par défaut ni bouton d'annulation : Échap ne ferme que depuis la date (au relâchement).
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter: event->accept(); return;
    default: QDialog::keyPressEvent(event);
    }
}

}  // namespace kesmar
