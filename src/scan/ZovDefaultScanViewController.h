#pragma once

// The ready-made full-screen scanner: runs the back camera, dims everything
// outside a square scan window with marked corners and a moving scan line,
// offers a back button and an album button, zooms by pinch and on the
// decoder's request, decodes throttled camera frames in camera mode and
// closes on the first decoded text, which goes to the delegate. A picture
// chosen from the album goes to the delegate undecoded.
//
// Queues: life cycle, buttons, pinch, picker and closing on the main queue;
// frames (and the zoom requests they cause) on the camera's frame queue;
// each decode on the serial decode queue; results and pictures reach the
// delegate on the global queue.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "api/ZovResultDictionary.h"
#include "api/ZovScanOptions.h"
#include "platform/Dict.h"
#include "platform/Image.h"
#include "platform/InstalledBundle.h"  // registers an installed bundle
#include "platform/UIKit.h"
#include "scan/ScanCamera.h"

class DefaultScanDelegate {
public:
    enum class Selector { defaultScanDelegateForDicResult, defaultScanImagePickerDelegateForImage };

    virtual ~DefaultScanDelegate() = default;
    // Whether the delegate takes the callback; only then is it sent.
    virtual bool responds(Selector) const { return true; }
    // The result dictionary of a frame whose text is not empty.
    virtual void defaultScanDelegateForDicResult(const ResultDictPtr& result) { (void)result; }
    // The unedited picture chosen in the photo library.
    virtual void defaultScanImagePickerDelegateForImage(const platform::UIImagePtr& image) { (void)image; }
};

class ZovDefaultScanViewController : public platform::UIViewController,
                                     public ScanCameraDelegate,
                                     public platform::UIImagePickerControllerDelegate {
public:
    // Decodes with the options' format mask; create() decodes every format.
    static std::shared_ptr<ZovDefaultScanViewController> createDefaultScanWithFormatType(const ZovScanOptionsPtr& options);
    static std::shared_ptr<ZovDefaultScanViewController> create();
    ~ZovDefaultScanViewController() override;

    void setDefaultScanDelegate(std::weak_ptr<DefaultScanDelegate> delegate);
    std::shared_ptr<DefaultScanDelegate> defaultScanDelegate() const;

    // View life cycle and the application's notices.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void doSomethingWhenApplicationDidBecomeActive();
    void doSomethingWhenApplicationDidEnterBackgroundActive();

    // Camera delegate.
    void scanCameraOutput(const platform::CaptureVideoDataOutputPtr& output,
                          const platform::CMSampleBufferPtr& sampleBuffer,
                          const platform::CaptureConnectionPtr& connection) override;
    void scanCameraStatus(std::uint64_t status) override;

    // Photo library.
    void requestCodeButtonAction();
    void imagePickerControllerDidFinishPickingMedia(const std::shared_ptr<platform::UIImagePickerController>& picker,
                                                    const platform::PickedMediaInfo& info) override;
    void imagePickerControllerDidCancel(const std::shared_ptr<platform::UIImagePickerController>& picker) override;
    void imageSeleteSuccess(const platform::UIImagePtr& image);

    void avfoundationQRcode();
    void initUI();
    const platform::UIViewPtr& scaneView();
    platform::CAAnimationPtr positionAnimation() const;
    void _creatBackButton();
    void zoomChangePinchGestureRecognizerClick(platform::UIPinchGestureRecognizer& recognizer);
    void backAction();
    // The centre of four result points ({posX, posY} dictionaries).
    static platform::Point getScanCenter(const platform::Array& points);

    // State, for tests.
    float currentZoomFactor() const;
    std::int32_t frameOptiont() const { return frameOptiont_.load(); }
    bool hasAuthorization() const { return hasAuthorization_.load(); }
    bool pictureMode() const { return pictureMode_.load(); }
    const ZovScanOptionsPtr& scanOptions() const { return scanOptions_; }
    const ScanCameraPtr& camera() const { return camera_; }
    const std::shared_ptr<platform::UIButton>& backButton() const { return backButton_; }
    const std::shared_ptr<platform::UIButton>& albumButton() const { return albumButton_; }
    const platform::CALayerPtr& scanLineLayer() const { return scanLine_; }
    const std::shared_ptr<platform::UIPinchGestureRecognizer>& pinchRecognizer() const { return pinch_; }

    static constexpr int kCropSide = 864;

protected:
    explicit ZovDefaultScanViewController(ZovScanOptionsPtr options);
    // One decode of a frame picture in camera mode, on the decode queue.
    virtual ResultDictPtr decodeFrameImage(const platform::CGImagePtr& image, std::int32_t frameCount,
                                           std::uint32_t formatMask);
    // Multiplies the zoom by z, keeps it within the camera's range and asks
    // the camera for it.
    void applyZoomRequest(double z);

private:
    std::shared_ptr<ZovDefaultScanViewController> self();

    ZovScanOptionsPtr scanOptions_;
    ScanCameraPtr camera_;
    mutable std::mutex zoomMutex_;
    float currentZoomFactor_ = 1.2f;
    std::atomic<std::int32_t> frameOptiont_{0};
    std::atomic<bool> hasAuthorization_{false};
    std::atomic<bool> pictureMode_{false};
    std::atomic<bool> resultDelivered_{false};
    mutable std::mutex delegateMutex_;
    std::weak_ptr<DefaultScanDelegate> delegate_;
    platform::UIViewPtr scaneView_;
    platform::CALayerPtr scanLine_;
    std::shared_ptr<platform::UIButton> backButton_;
    std::shared_ptr<platform::UIButton> albumButton_;
    std::shared_ptr<platform::UIPinchGestureRecognizer> pinch_;
};

// The text of a camera status for the toast, or nothing for codes that show
// none (5, 6 and 10 show one).
std::optional<std::string> scanStatusMessage(std::uint64_t status);
